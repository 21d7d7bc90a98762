# One test executable per folder below tests/ (tests_web, tests_catalog, ...).
# Files ending in "_gui.cpp" start the real program or open windows: they go into
# tests_<folder>_gui, which holds the display and the local server port alone.

find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB TQ_SUPPORT_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp")
list(FILTER TQ_SUPPORT_SOURCES EXCLUDE REGEX "/TestMain\\.cpp$")
add_library(tq_testsupport STATIC ${TQ_SUPPORT_SOURCES})
target_link_libraries(tq_testsupport PUBLIC tq_core GTest::gtest PRIVATE tq_warnings)
target_compile_definitions(tq_testsupport PUBLIC
    TQ_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    TQ_PROGRAM_PATH="$<TARGET_FILE:TessalyQuillon>"
    TQ_LOCAL_SERVER_PORT=${TQ_LOCAL_SERVER_PORT})

function(tq_add_test_executable name sources)
    add_executable(${name} ${sources} "${CMAKE_CURRENT_SOURCE_DIR}/tests/support/TestMain.cpp")
    target_link_libraries(${name} PRIVATE tq_testsupport tq_warnings)
    add_dependencies(${name} TessalyQuillon)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${ARGN})
endfunction()

file(GLOB TQ_TEST_DIRS LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/tests/*")
foreach(dir IN LISTS TQ_TEST_DIRS)
    get_filename_component(folder "${dir}" NAME)
    if(NOT IS_DIRECTORY "${dir}" OR folder MATCHES "^(support|server|bench)$")
        continue()
    endif()
    file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
    set(gui_sources ${sources})
    list(FILTER sources EXCLUDE REGEX "_gui\\.cpp$")
    list(FILTER gui_sources INCLUDE REGEX "_gui\\.cpp$")
    if(sources)
        tq_add_test_executable(tests_${folder} "${sources}" TIMEOUT 300)
    endif()
    if(gui_sources)
        tq_add_test_executable(tests_${folder}_gui "${gui_sources}"
            TIMEOUT 300 RESOURCE_LOCK "display;local_server_port")
    endif()
endforeach()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME local_server
         COMMAND "${Python3_EXECUTABLE}" -m unittest discover -s tests/server -t tests/server
         WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
set_tests_properties(local_server PROPERTIES TIMEOUT 300)
