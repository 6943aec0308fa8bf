# Builds everything with coverage instrumentation for the libFuzzer targets in fuzz/.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

# Coverage for the code under test; the fuzz targets add libFuzzer's main themselves.
add_compile_options(-fsanitize=fuzzer-no-link)

# The programs, tests and benchmarks are built from the same instrumented code, so they need its
# callbacks too: libFuzzer's runtime without its main, which sits beside clang's builtins
# library. (A sanitizer's runtime has the callbacks as well, but the fuzz build may have none.)
# The fuzz targets link the whole of libFuzzer first, so this archive adds nothing to them.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} --rtlib=compiler-rt -print-libgcc-file-name
                OUTPUT_VARIABLE clang_builtins OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "builtins" "fuzzer_no_main" fuzzer_no_main "${clang_builtins}")
if(NOT EXISTS "${fuzzer_no_main}")
    message(FATAL_ERROR "libFuzzer's runtime is not at ${fuzzer_no_main}: "
                        "apt-get install libclang-rt-dev (or the libclang-rt-N-dev of this clang)")
endif()
link_libraries(${fuzzer_no_main})
