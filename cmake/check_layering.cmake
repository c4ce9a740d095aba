# The layering the sources keep, checked over the tree (cmake -DSOURCE_DIR=... -P this file):
# - every file lies in a folder of the table below, which gives its layer, and includes only
#   headers of its own layer or of the layers that layer may include;
# - test code (in tests/, fuzz/, benchmarks/, and the test-only folders) may include test_support
#   too; no other code includes a test-only folder (test_support/, platform/testing/);
# - only the platform includes its own headers under platform/internal/;
# - every quoted include is named from the one include root ("machine/dos/dos_machine.h");
# - no two headers share a file name;
# - tests are named tests/*_test.cpp, fuzz targets fuzz/*_fuzzer.cpp, benchmarks benchmarks/*.
# Each breach is printed as FILE: what; any breach fails the check.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "check_layering: give -DSOURCE_DIR=<the source tree>")
endif()

# Folder -> layer. The longest folder a path starts with gives its layer.
set(folder_layers
    front_end/                   front_end
    painter/                     painter
    title_maker/                 title_maker
    picture/                     picture
    picture/format/              picture_format
    platform/                    platform
    machine/                     machine
    archive/                     archive_library
    archive/decoding/            decoding_kit
    host_tools/                  host_tools
    test_support/                test_support
    man/                         manual)

# Layer -> the other layers its code may include. The programs reach the machine only through
# the platform, and none of them includes another; the picture format reaches nothing, so that
# the host tools read the picture file through it.
set(front_end_may_include picture picture_format platform)
set(painter_may_include picture picture_format platform)
set(title_maker_may_include picture picture_format platform)
set(picture_may_include picture_format platform)
set(picture_format_may_include)
set(platform_may_include machine archive_library decoding_kit)
set(machine_may_include archive_library decoding_kit)
# The archive library reaches only its decoding kit, and the kit nothing: the machine's tools'
# front and the host tools run the readers, never the other way round.
set(archive_library_may_include decoding_kit)
set(decoding_kit_may_include)
set(host_tools_may_include machine archive_library decoding_kit picture_format)
set(test_support_may_include machine archive_library decoding_kit)
set(manual_may_include)

set(test_only_folders test_support/ platform/testing/)

set(root_folders)
set(folders)
set(layers)
list(LENGTH folder_layers count)
math(EXPR last "${count} - 1")
foreach(at RANGE 0 ${last} 2)
    math(EXPR next "${at} + 1")
    list(GET folder_layers ${at} folder)
    list(GET folder_layers ${next} layer)
    list(APPEND folders ${folder})
    set(layer_of_folder_${folder} ${layer})
    string(REGEX MATCH "^[^/]+" top ${folder})
    list(APPEND root_folders ${top})
endforeach()

# The longest folder of the table that path starts with, in ${out}; empty when none.
function(folder_of path out)
    set(found "")
    string(LENGTH "${found}" found_length)
    foreach(folder IN LISTS folders)
        string(LENGTH "${folder}" length)
        string(SUBSTRING "${path}" 0 ${length} start)
        if(start STREQUAL folder AND length GREATER found_length)
            set(found ${folder})
            set(found_length ${length})
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(words_of layer out)
    string(REPLACE "_" " " words ${layer})
    set(${out} "${words}" PARENT_SCOPE)
endfunction()

set(breaches)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
list(FILTER sources EXCLUDE REGEX "^(build|stage|\\.git)/")

set(header_names)
foreach(source IN LISTS sources)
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
    foreach(folder IN LISTS test_only_folders)
        string(FIND "${source}" "${folder}" where_found)
        if(where_found EQUAL 0)
            set(test_code TRUE)
        endif()
    endforeach()

    folder_of(${source} source_folder)
    if(NOT source_folder)
        list(APPEND breaches "${source}: lies in no folder of the layering")
        continue()
    endif()
    set(source_layer ${layer_of_folder_${source_folder}})
    set(allowed ${source_layer} ${${source_layer}_may_include})
    if(test_code)
        list(APPEND allowed test_support)
    endif()

    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
        set(where "${source}")
        string(REGEX MATCH "^[^/]+" included_top "${included}")
        if(NOT included MATCHES "/" OR NOT included_top IN_LIST root_folders)
            list(APPEND breaches "${where}: \"${included}\" is not named from the include root")
            continue()
        endif()
        folder_of(${included} included_folder)
        if(NOT included_folder)
            list(APPEND breaches "${where}: \"${included}\" lies in no folder of the layering")
            continue()
        endif()
        set(included_layer ${layer_of_folder_${included_folder}})
        if(NOT included_layer IN_LIST allowed)
            words_of(${included_layer} included_words)
            words_of(${source_layer} source_words)
            set(reach)
            foreach(layer IN LISTS ${source_layer}_may_include)
                words_of(${layer} words)
                list(APPEND reach "${words}")
            endforeach()
            if(reach)
                list(JOIN reach ", " reach)
            else()
                set(reach "nothing")
            endif()
            list(APPEND breaches "${where}: ${source_folder} includes the ${included_words} header \"${included}\" (the ${source_words} layer may include ${reach})")
        endif()
        if(NOT source_layer STREQUAL "platform" AND included MATCHES "^platform/internal/")
            list(APPEND breaches "${where}: \"${included}\" is internal to the platform")
        endif()
        if(NOT test_code)
            foreach(folder IN LISTS test_only_folders)
                string(FIND "${included}" "${folder}" where_found)
                if(where_found EQUAL 0)
                    list(APPEND breaches "${where}: code outside the tests includes the test-only \"${included}\"")
                endif()
            endforeach()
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

# One line each, as written (a message of its own would be wrapped).
if(breaches)
    message(NOTICE "Layering broken:")
    foreach(breach IN LISTS breaches)
        message(NOTICE "${breach}")
    endforeach()
    list(LENGTH breaches count)
    message(FATAL_ERROR "the layering is broken: ${count} breach(es) above")
endif()
message(STATUS "Layering kept")
