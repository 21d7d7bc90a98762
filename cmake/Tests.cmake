# One test executable per folder below tests/ (tests_web, tests_catalog, ...).
# Files ending in "_gui.cpp" start the real program or open windows: they go into
# tests_<folder>_gui, which holds the display and the local server port alone.

find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB TQ_SUPPORT_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp")
list(FILTER TQ_SUPPORT_SOURCES EXCLUDE REGEX "/TestMain\\.cpp$")
# Test files and helpers for one system only: *_linux.cpp, *_posix.cpp, *_windows.cpp.
if(WIN32)
    set(TQ_OTHER_SYSTEM_FILES "_(linux|posix)\\.cpp$")
else()
    set(TQ_OTHER_SYSTEM_FILES "_windows\\.cpp$")
endif()
list(FILTER TQ_SUPPORT_SOURCES EXCLUDE REGEX "${TQ_OTHER_SYSTEM_FILES}")

# A Windows build made here runs under Wine, which sees this machine's files on Z:.
set(TQ_TEST_PATH_PREFIX "")
if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(TQ_TEST_PATH_PREFIX "Z:")
endif()

add_library(tq_testsupport STATIC ${TQ_SUPPORT_SOURCES})
target_link_libraries(tq_testsupport PUBLIC tq_core GTest::gtest PRIVATE tq_warnings)
target_compile_definitions(tq_testsupport PUBLIC
    TQ_SOURCE_DIR="${TQ_TEST_PATH_PREFIX}${CMAKE_CURRENT_SOURCE_DIR}"
    TQ_PROGRAM_PATH="${TQ_TEST_PATH_PREFIX}$<TARGET_FILE:TessalyQuillon>"
    TQ_LOCAL_SERVER_PORT=${TQ_LOCAL_SERVER_PORT})

# On Windows only the folders named here get test executables: pure logic in
# TQ_WINDOWS_TEST_FOLDERS, tests that start the program or open windows in
# TQ_WINDOWS_GUI_TEST_FOLDERS (the other folders' _gui tests drive X11 desktop tools).
# The folder tests/windows holds the Windows smoke tests and is built only there.
set(TQ_WINDOWS_TEST_FOLDERS "platform;windows;app;catalog;install;ui;web" CACHE STRING "Test folders whose pure-logic tests are built for Windows")
set(TQ_WINDOWS_GUI_TEST_FOLDERS "windows;web" CACHE STRING "Test folders whose _gui tests are built for Windows")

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
    if(NOT IS_DIRECTORY "${dir}" OR folder MATCHES "^(support|server|bench|fuzz|sanitizers)$")
        continue()
    endif()
    if(NOT WIN32 AND folder STREQUAL "windows")
        continue()
    endif()
    file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(FILTER sources EXCLUDE REGEX "${TQ_OTHER_SYSTEM_FILES}")
    set(gui_sources ${sources})
    list(FILTER sources EXCLUDE REGEX "_gui\\.cpp$")
    list(FILTER gui_sources INCLUDE REGEX "_gui\\.cpp$")
    if(WIN32)
        if(NOT folder IN_LIST TQ_WINDOWS_TEST_FOLDERS)
            set(sources "")
        endif()
        if(NOT folder IN_LIST TQ_WINDOWS_GUI_TEST_FOLDERS)
            set(gui_sources "")
        endif()
    endif()
    if(sources)
        tq_add_test_executable(tests_${folder} "${sources}" TIMEOUT 300)
    endif()
    if(gui_sources)
        tq_add_test_executable(tests_${folder}_gui "${gui_sources}"
            TIMEOUT 300 RESOURCE_LOCK "display;local_server_port")
    endif()
endforeach()

# The server's own tests run on the build machine; a Windows build leaves them to Linux.
if(NOT WIN32)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME local_server
             COMMAND "${Python3_EXECUTABLE}" -m unittest discover -s tests/server -t tests/server
             WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    set_tests_properties(local_server PROPERTIES TIMEOUT 300)
endif()
