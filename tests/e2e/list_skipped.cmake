# Prints each test that the end-to-end suites skipped in this run, with its reason: the lines of
# the reports in FOLDER.
file(GLOB reports "${FOLDER}/*.txt")
list(SORT reports)
foreach(report IN LISTS reports)
    file(STRINGS "${report}" lines)
    get_filename_component(entry "${report}" NAME_WE)
    foreach(line IN LISTS lines)
        message("Not run: ${entry}: ${line}")
    endforeach()
endforeach()
