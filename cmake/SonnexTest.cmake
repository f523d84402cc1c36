# sonnex_add_test(<name> SOURCES <files...> LIBS <targets...> [HELPER_CASES <gtest pattern>])
# Builds one GoogleTest program and registers each of its cases with CTest as "<name>.<Suite>.<Case>",
# so that a failure names the case. Each case runs in its own process with its own empty data
# root, so that no case sees another's logs, settings or databases. HELPER_CASES are cases that
# other cases of the program start in a process of their own: they are not registered.
include(GoogleTest)
option(SONNEX_SKIP_INCOMPLETE_TESTS
       "Skip, with a message, tests whose sources are not all there yet (shared work trees)" OFF)

function(sonnex_add_test name)
    cmake_parse_arguments(ARG "" "HELPER_CASES" "SOURCES;LIBS" ${ARGN})
    set(filter "*")
    if(ARG_HELPER_CASES)
        set(filter "-${ARG_HELPER_CASES}")
    endif()
    if(SONNEX_SKIP_INCOMPLETE_TESTS)
        foreach(source IN LISTS ARG_SOURCES)
            if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${source})
                message(STATUS "Skipping ${name}: ${source} is missing")
                return()
            endif()
        endforeach()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} sonnex_test_support GTest::gtest GTest::gmock)
    # CTest starts the program, for listing and for each case, through the data-root wrapper.
    set_target_properties(${name} PROPERTIES
        CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/with-fresh-data-root)
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        TEST_FILTER "${filter}"
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()
