# cmake -DSOURCE_DIR=<root> -DSUBSYSTEMS=<a;b;...> -P CheckIncludes.cmake
# Fails when a file of a subsystem, or of its tests, includes a header of a subsystem listed after
# its own. Bare includes ("Name.h") name the file's own folder and are never upward.
cmake_minimum_required(VERSION 3.25)
set(SONNEX_SUBSYSTEMS ${SUBSYSTEMS})
include(${CMAKE_CURRENT_LIST_DIR}/SonnexLayers.cmake)

set(faults)
set(checked 0)
foreach(entry IN LISTS SONNEX_SUBSYSTEMS)
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${entry}/*.h ${SOURCE_DIR}/${entry}/*.cpp
         ${SOURCE_DIR}/tests/${entry}/*.h ${SOURCE_DIR}/tests/${entry}/*.cpp)
    list(APPEND all_files ${files})
endforeach()
list(REMOVE_DUPLICATES all_files)

foreach(file IN LISTS all_files)
    string(REGEX REPLACE "^tests/" "" owner_path "${file}")
    sonnex_layer_of("${owner_path}" own)
    if(own LESS 0)
        continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]+\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
        sonnex_layer_of("${header}" theirs)
        if(theirs GREATER own)
            list(GET SONNEX_SUBSYSTEMS ${own} own_name)
            list(GET SONNEX_SUBSYSTEMS ${theirs} their_name)
            list(APPEND faults "${file} (${own_name}) includes \"${header}\" (${their_name})")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Upward includes: a subsystem may include only the subsystems listed "
                        "before it in SONNEX_SUBSYSTEMS:\n  ${text}")
endif()
message(STATUS "Layering holds in ${checked} files")
