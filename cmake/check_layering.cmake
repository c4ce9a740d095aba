# The layering the sources keep, checked over the tree (cmake -DSOURCE_DIR=... -P this file):
# - the programs and the picture file (front_end, painter, title_maker, picture), tests included,
#   include no machine/ header: they reach the machine only through the platform;
# - only the platform includes its own headers under platform/internal/;
# - the programs' and the picture file's own code (outside tests/, fuzz/, benchmarks/) includes
#   nothing of the test-only platform/testing/;
# - every quoted include is named from the one include root ("machine/dos/dos_machine.h");
# - no two headers share a file name;
# - tests are named tests/*_test.cpp, fuzz targets fuzz/*_fuzzer.cpp, benchmarks benchmarks/*.
# Each breach is printed as FILE: what; any breach fails the check.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "check_layering: give -DSOURCE_DIR=<the source tree>")
endif()

set(program_folders front_end painter title_maker picture)
set(root_folders front_end painter title_maker picture platform machine host_tools test_support)
set(breaches)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
list(FILTER sources EXCLUDE REGEX "^(build|stage|\\.git)/")

set(header_names)
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" top ${source})
    if(source MATCHES "\\.h$")
        get_filename_component(name ${source} NAME)
        list(APPEND header_names ${name})
        set(header_of_${name} "${header_of_${name}} ${source}")
    endif()
    # One naming scheme: tests/*_test.cpp, fuzz/<target>.cpp, benchmarks/.
    if(source MATCHES "_tests\\.cpp$")
        list(APPEND breaches "${source}: a test file is named *_test.cpp")
    endif()
    if(source MATCHES "_fuzzer\\.cpp$" AND NOT source MATCHES "/fuzz/[^/]+$")
        list(APPEND breaches "${source}: a fuzz target lies in fuzz/")
    endif()
    if(source MATCHES "_benchmark\\.cpp$" AND NOT source MATCHES "/benchmarks/[^/]+$")
        list(APPEND breaches "${source}: a benchmark lies in benchmarks/")
    endif()
    set(test_code FALSE)
    if(source MATCHES "/(tests|fuzz|benchmarks?)/")
        set(test_code TRUE)
    endif()

    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
        set(where "${source}")
        string(REGEX MATCH "^[^/]+" included_top "${included}")
        if(NOT included MATCHES "/" OR NOT included_top IN_LIST root_folders)
            list(APPEND breaches "${where}: \"${included}\" is not named from the include root")
        endif()
        if(top IN_LIST program_folders AND included MATCHES "^machine/")
            list(APPEND breaches "${where}: ${top}/ includes the machine header \"${included}\"")
        endif()
        if(NOT top STREQUAL "platform" AND included MATCHES "^platform/internal/")
            list(APPEND breaches "${where}: \"${included}\" is internal to the platform")
        endif()
        if(top IN_LIST program_folders AND NOT test_code AND included MATCHES "^platform/testing/")
            list(APPEND breaches "${where}: program code includes the test-only \"${included}\"")
        endif()
    endforeach()
endforeach()

list(REMOVE_DUPLICATES header_names)
foreach(name IN LISTS header_names)
    string(STRIP "${header_of_${name}}" holders)
    separate_arguments(holders)
    list(LENGTH holders count)
    if(count GREATER 1)
        list(JOIN holders ", " shown)
        list(APPEND breaches "headers share the name ${name}: ${shown}")
    endif()
endforeach()

if(breaches)
    list(JOIN breaches "\n" report)
    message(FATAL_ERROR "Layering broken:\n${report}")
endif()
message(STATUS "Layering kept")
