# Finds what the tests need and decides whether they are built (ARRTOOLS_BUILD_TESTS).
#
# GoogleTest and python3 are needed for any test. valgrind and groff are each needed by a few
# tests only: without them those tests are reported as not run. Each tool is named with the
# Debian package that brings it, so that a missing one can be installed by name.
#   ARRTOOLS_TESTS=AUTO  tests built when GoogleTest and python3 are found; otherwise one line
#                        says which packages would enable them, and the build goes on.
#   ARRTOOLS_TESTS=ON    a missing GoogleTest or python3 stops the configure, naming its package.
#   ARRTOOLS_TESTS=OFF   no tests.

set(ARRTOOLS_BUILD_TESTS OFF)
string(TOUPPER "${ARRTOOLS_TESTS}" tests_mode)
if(NOT tests_mode STREQUAL "AUTO" AND NOT ARRTOOLS_TESTS)
    return()
endif()

if(ARRTOOLS_GTEST_SOURCE)
    # Compiled from this source by tests/CMakeLists.txt (a cross build, another libc++).
    set(GTest_FOUND FALSE)
    if(EXISTS ${ARRTOOLS_GTEST_SOURCE}/CMakeLists.txt)
        set(GTest_FOUND TRUE)
    endif()
else()
    find_package(GTest QUIET)
endif()
find_package(Python3 QUIET COMPONENTS Interpreter)
find_program(ARRTOOLS_VALGRIND valgrind)
find_program(ARRTOOLS_GROFF groff)

set(required_missing)
set(packages_missing)
if(NOT GTest_FOUND)
    list(APPEND required_missing GoogleTest)
    list(APPEND packages_missing libgtest-dev)
endif()
if(NOT Python3_Interpreter_FOUND)
    list(APPEND required_missing python3)
    list(APPEND packages_missing python3)
endif()
if(NOT ARRTOOLS_VALGRIND)
    list(APPEND packages_missing valgrind)
endif()
if(NOT ARRTOOLS_GROFF)
    list(APPEND packages_missing groff-base)
endif()
list(JOIN required_missing " and " required_text)
list(JOIN packages_missing " " packages_text)

if(required_missing AND tests_mode STREQUAL "AUTO")
    message(STATUS "Tests not built: ${required_text} not found "
                   "(apt-get install ${packages_text} enables them)")
    return()
endif()
if(required_missing)
    message(FATAL_ERROR "The tests need ${required_text}, not found here. "
                        "apt-get install ${packages_text} installs what the tests use; "
                        "-DARRTOOLS_TESTS=OFF builds without them.")
endif()
if(packages_missing)
    message(STATUS "Some tests will be reported as not run: "
                   "apt-get install ${packages_text} runs them")
endif()
set(ARRTOOLS_BUILD_TESTS ON)
