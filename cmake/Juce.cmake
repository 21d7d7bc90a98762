# JUCE from Debian's juce-modules-source, compiled once into tq_juce.
# Everything else links tq_juce, so a change in our code never recompiles JUCE.

find_package(JUCE CONFIG REQUIRED)

add_library(tq_juce STATIC)
target_link_libraries(tq_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(tq_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STANDALONE_APPLICATION=1)

# Debian's JUCE uses the system's image and transfer libraries; they must follow
# tq_juce on the link line of every consumer.
if(NOT WIN32)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    find_package(CURL REQUIRED)
    target_compile_definitions(tq_juce PUBLIC JUCE_USE_CURL=1)
    target_link_libraries(tq_juce PUBLIC PNG::PNG JPEG::JPEG CURL::libcurl)
else()
    # Windows transfers go through WinINet. libpng and libjpeg-turbo are static
    # builds for mingw (scripts/windows-deps.sh), zlib is mingw's static libz.
    find_package(ZLIB REQUIRED)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    target_compile_definitions(tq_juce PUBLIC JUCE_USE_CURL=0)
    target_link_libraries(tq_juce PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)
    target_compile_options(tq_juce PRIVATE -w)
endif()

# Consumers compile against the same headers and switches as the library itself.
target_include_directories(tq_juce INTERFACE $<TARGET_PROPERTY:tq_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(tq_juce INTERFACE $<TARGET_PROPERTY:tq_juce,COMPILE_DEFINITIONS>)
set_target_properties(tq_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Tests pump the message loop with MessageManager::runDispatchLoopUntil.
target_compile_definitions(tq_juce PUBLIC JUCE_MODAL_LOOPS_PERMITTED=1)

# JUCE's own sources are not ours to keep warning-free.
if(NOT WIN32)
    target_compile_options(tq_juce PRIVATE -w)
endif()
