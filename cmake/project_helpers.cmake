# Shared build settings: warnings, sanitizers and the helpers that declare libraries, tests,
# benchmarks and fuzz targets the same way in every folder.

add_compile_options(-Wall -Wextra -Wmissing-declarations)
# The ci preset turns every warning into an error.
if(ZOKI_WERROR)
    add_compile_options(-Werror)
endif()
# GCC 12 reports -Wrestrict on std::string concatenation inside libstdc++ when optimising
# (a false positive of that release), so the release build would warn on correct code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict)
endif()
if(ZOKI_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# project_quick_start(target ...)
# A program whose start is waited for (the interpreter, started for every command line a program
# hands it: ZOKI's start-up runs five before its splash; and the three programs themselves, which
# load no library with a C++ runtime of its own: SDL2 is C) carries the C++ runtime in itself:
# the loader then maps and relocates no libstdc++ and libgcc_s, which takes about a third off a
# start. The C
# library stays shared (the user database is read through it). Sanitizer builds keep the shared
# runtime.
function(project_quick_start)
    if(ZOKI_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    foreach(target IN LISTS ARGN)
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endforeach()
endfunction()

set(ZOKI_TEST_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# project_test(NAME name SOURCES ... LIBRARIES ... [LABELS ...] [NEEDS program ...])
# One GoogleTest executable, its cases registered with CTest one by one; NEEDS names the programs
# it runs, built before it. Nothing is declared without ZOKI_TESTS.
function(project_test)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBRARIES;LABELS;NEEDS" ${ARGN})
    if(NOT ZOKI_TESTS)
        return()
    endif()
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    if(ARG_NEEDS)
        add_dependencies(${ARG_NAME} ${ARG_NEEDS})
    endif()
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main GTest::gmock)
    set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZOKI_TEST_OUTPUT_DIRECTORY})
    target_compile_definitions(${ARG_NAME} PRIVATE
        ZOKI_BUILD_DIRECTORY="${CMAKE_BINARY_DIR}"
        ZOKI_SOURCE_DIRECTORY="${CMAKE_SOURCE_DIR}"
        ZOKI_FIXTURE_DIRECTORY="${CMAKE_SOURCE_DIR}/test_support/fixtures/archives")
    set(labels unit)
    if(ARG_LABELS)
        set(labels ${ARG_LABELS})
    endif()
    # A test that runs the real programs (label e2e) may take minutes in the sanitizer build on a
    # loaded two-core machine; its time limit only ends a hang, so it is longer than the default.
    set(timeout)
    if("e2e" IN_LIST labels)
        set(timeout TIMEOUT 900)
    endif()
    gtest_discover_tests(${ARG_NAME} PROPERTIES LABELS "${labels}" ${timeout} DISCOVERY_TIMEOUT 60)
endfunction()

# project_benchmark(NAME name SOURCES ... LIBRARIES ...)
function(project_benchmark)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT ZOKI_TESTS OR NOT ZOKI_BENCHMARKS)
        return()
    endif()
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES} benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endfunction()

# project_fuzzer(NAME name SOURCES ... LIBRARIES ...): a libFuzzer target. Its source is
# fuzz/<name>.cpp and its seeds, when it has any, are in fuzz/seeds/<name>/ of the folder
# declaring it.
# - With ZOKI_FUZZ (the fuzz preset, clang): the libFuzzer target, registered as a CTest run of
#   a fixed time (label "fuzz") from the seeds. The seed folder is read as it stands at each run
#   (a seed added later is used without a new configure); what the fuzzer adds goes to a corpus
#   folder in the build tree, and what it finds to fuzz_findings/ there. A crash, a leak, a
#   sanitizer report (none recovers in this build), a time-out or running out of memory ends the
#   run with a non-zero exit, which fails the test.
# - Otherwise (every other build with tests): <name>_seeds, the same source over a replay main
#   (test_support/fuzz_seed_replay.cpp), registered as the test fuzz_seeds.<name> that runs it
#   once on every seed; in the sanitizer build that is each target's seeds under ASan and UBSan.
function(project_fuzzer)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT ZOKI_TESTS)
        return()
    endif()
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/${ARG_NAME})
    if(NOT ZOKI_FUZZ)
        if(NOT IS_DIRECTORY ${seeds})
            return()
        endif()
        add_executable(${ARG_NAME}_seeds ${ARG_SOURCES})
        target_link_libraries(${ARG_NAME}_seeds PRIVATE ${ARG_LIBRARIES} fuzz_seed_replay)
        target_compile_options(${ARG_NAME}_seeds PRIVATE
            -include ${CMAKE_SOURCE_DIR}/test_support/fuzz_target.h)
        set_target_properties(${ARG_NAME}_seeds PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz_seeds)
        add_test(NAME fuzz_seeds.${ARG_NAME} COMMAND ${ARG_NAME}_seeds ${seeds})
        set_tests_properties(fuzz_seeds.${ARG_NAME} PROPERTIES LABELS unit)
        return()
    endif()
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES})
    set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/fuzz_corpus/${ARG_NAME})
    set(findings ${CMAKE_CURRENT_BINARY_DIR}/fuzz_findings/${ARG_NAME})
    file(MAKE_DIRECTORY ${corpus} ${findings})
    set(corpora ${corpus})
    if(IS_DIRECTORY ${seeds})
        list(APPEND corpora ${seeds})
    endif()
    add_test(NAME fuzz.${ARG_NAME}
        COMMAND ${ARG_NAME} -max_total_time=20 -rss_limit_mb=2048 -timeout=10
            -artifact_prefix=${findings}/ ${corpora})
    set_tests_properties(fuzz.${ARG_NAME} PROPERTIES LABELS fuzz)
endfunction()

if(ZOKI_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# The soname of the library file pkg-config names for PREFIX (PREFIX_LIBRARIES, found in
# PREFIX_LIBRARY_DIRS), in RESULT: what the linker would have written into a program linking it,
# for a library the program loads on demand instead.
function(on_demand_soname prefix result)
    find_library(${prefix}_FILE NAMES ${${prefix}_LIBRARIES} HINTS ${${prefix}_LIBRARY_DIRS})
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${${prefix}_FILE}
        OUTPUT_VARIABLE dynamic_section RESULT_VARIABLE failed)
    if(failed OR NOT dynamic_section MATCHES "SONAME +([^ \n]+)")
        message(FATAL_ERROR "no soname found in ${${prefix}_FILE}")
    endif()
    set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# Adds the Debian packages holding the libraries SONAMES to the package's Depends (the global
# property ZOKI_ON_DEMAND_PACKAGES): a library loaded on demand has no DT_NEEDED entry for
# dpkg-shlibdeps to find.
function(depend_on_packages_of)
    foreach(soname IN LISTS ARGN)
        execute_process(COMMAND dpkg-query --search "*/${soname}"
            OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
        if(NOT failed AND owner MATCHES "^([^:,]+)")
            set_property(GLOBAL APPEND PROPERTY ZOKI_ON_DEMAND_PACKAGES ${CMAKE_MATCH_1})
        endif()
    endforeach()
endfunction()
