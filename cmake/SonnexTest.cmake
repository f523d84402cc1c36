# sonnex_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program and registers it with CTest. Each test runs with its own
# empty data root so that no test sees another's logs, settings or databases.
option(SONNEX_SKIP_INCOMPLETE_TESTS
       "Skip, with a message, tests whose sources are not all there yet (shared work trees)" OFF)

function(sonnex_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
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
    add_test(NAME ${name}
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-fresh-data-root $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()
