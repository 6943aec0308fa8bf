# A VERSIONINFO resource in each program, compiled by MinGW-w64's resource compiler (windres):
# the product, the program's one-line description (its manual page's NAME line), the project's
# version and the license, as Explorer's Properties show them.
enable_language(RC)
set(programs arrmeet arrjoin arrflip)
set(descriptions
    "Prints the values common to two lists of integers"
    "Prints the values found in either of two lists of integers"
    "Prints a list of integers in reverse order")
foreach(program description IN ZIP_LISTS programs descriptions)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/version_info/${program}.rc)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/version_info.rc.in ${script} @ONLY)
    target_sources(${program} PRIVATE ${script})
endforeach()
