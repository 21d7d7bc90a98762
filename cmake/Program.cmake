# tq_core: all of the program's own code but its entry point, shared by the
# program and the tests. The platform layer contributes only the files of the
# system being built for.

set(TQ_SOURCE_DIRS web app ui catalog install platform)
set(TQ_CORE_SOURCES)
foreach(dir IN LISTS TQ_SOURCE_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
         "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND TQ_CORE_SOURCES ${found})
endforeach()
list(FILTER TQ_CORE_SOURCES EXCLUDE REGEX "/app/Main\\.cpp$")
if(WIN32)
    list(FILTER TQ_CORE_SOURCES EXCLUDE REGEX "_linux\\.cpp$")
else()
    list(FILTER TQ_CORE_SOURCES EXCLUDE REGEX "_windows\\.cpp$")
endif()

add_library(tq_core STATIC ${TQ_CORE_SOURCES})
target_include_directories(tq_core PUBLIC
    "${CMAKE_CURRENT_SOURCE_DIR}"
    "${CMAKE_CURRENT_BINARY_DIR}/generated")
target_link_libraries(tq_core PUBLIC tq_juce tq_resources PRIVATE tq_warnings)
# Linux web traffic goes through libcurl directly (web/HttpStream_linux.cpp).
if(NOT WIN32)
    target_link_libraries(tq_core PRIVATE CURL::libcurl)
endif()

# File digests go through the system's cryptography, which uses the processor's
# SHA instructions: libcrypto here, BCrypt on Windows (platform/Digest_*.cpp).
if(WIN32)
    target_link_libraries(tq_core PUBLIC bcrypt)
else()
    find_package(OpenSSL REQUIRED COMPONENTS Crypto)
    target_link_libraries(tq_core PUBLIC OpenSSL::Crypto)
endif()

juce_add_gui_app(TessalyQuillon
    PRODUCT_NAME "${TQ_PRODUCT_NAME}"
    VERSION "${PROJECT_VERSION}"
    COMPANY_NAME "Tessaly Music Group"
    ICON_BIG "${TQ_ICON}"
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE)
target_sources(TessalyQuillon PRIVATE app/Main.cpp)
target_link_libraries(TessalyQuillon PRIVATE tq_core tq_warnings)

# Where tests and scripts find the built program.
set(TQ_PROGRAM_PATH "$<TARGET_FILE:TessalyQuillon>")
