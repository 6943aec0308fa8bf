# The Windows installation, which cpack -G ZIP packs into a zip with the installation at its
# top: the three programs and, beside them, documents for Windows users, each text with CR LF
# line ends and an extension Windows knows: README.txt, LICENSE.txt and the manual pages as
# plain text (doc/arrmeet.txt and so on), rendered for Windows with groff (Debian package
# groff-base) at build time. The zip is made from a Release build, which is stripped.
install(TARGETS arrmeet arrjoin arrflip RUNTIME DESTINATION .)
foreach(document README.txt LICENSE.txt)
    set(source ${PROJECT_SOURCE_DIR}/windows/README.txt)
    if(document STREQUAL "LICENSE.txt")
        set(source ${PROJECT_SOURCE_DIR}/LICENSE)
    endif()
    configure_file(${source} ${CMAKE_BINARY_DIR}/windows/${document} @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/windows/${document} DESTINATION .)
endforeach()

find_program(ARRTOOLS_GROFF groff)
if(ARRTOOLS_GROFF)
    set(pages)
    foreach(page arrmeet arrjoin arrflip)
        set(text ${CMAKE_BINARY_DIR}/doc/${page}.txt)
        add_custom_command(
            OUTPUT ${text}
            COMMAND ${CMAKE_COMMAND} -DGROFF=${ARRTOOLS_GROFF}
                    -DPAGE=${PROJECT_SOURCE_DIR}/man/${page}.1 -DOUTPUT=${text}
                    -P ${CMAKE_CURRENT_LIST_DIR}/render_man.cmake
            DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 ${CMAKE_CURRENT_LIST_DIR}/render_man.cmake
            COMMENT "Rendering the manual page of ${page} as text for Windows")
        list(APPEND pages ${text})
    endforeach()
    add_custom_target(manual_text ALL DEPENDS ${pages})
    install(FILES ${pages} DESTINATION doc)
else()
    message(WARNING "groff not found (apt-get install groff-base): the Windows zip goes without "
                    "the manual pages")
endif()

set(CPACK_PACKAGE_NAME arrtools)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGING_INSTALL_PREFIX "")
set(CPACK_PACKAGE_FILE_NAME "arrtools-${PROJECT_VERSION}-windows-x86_64")
include(CPack)
