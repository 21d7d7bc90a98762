# Build-time configuration: the maker's web server and the values derived from it.
# Development, test and demo builds talk to the local web server of tests/server;
# release builds use the maker's https address.

set(TQ_LOCAL_SERVER_PORT 47810 CACHE STRING "Port of the local demo/test web server")
if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
    set(_tq_default_server "https://www.tessalymusic.com")
else()
    set(_tq_default_server "http://127.0.0.1:${TQ_LOCAL_SERVER_PORT}")
endif()
set(TQ_SERVER_URL "${_tq_default_server}" CACHE STRING "Address of the maker's web server (no trailing slash)")

# Part of the key that protects the remembered sign-in; 31 printable ASCII characters
# (no quote or backslash). A build must keep the value to read files an earlier build wrote.
set(TQ_SESSION_SALT "t0rv4-Quillon/Session#Key.v1~TQ" CACHE STRING "Salt of the session file key")

configure_file("${CMAKE_CURRENT_SOURCE_DIR}/cmake/BuildConfig.h.in"
               "${CMAKE_CURRENT_BINARY_DIR}/generated/BuildConfig.h" @ONLY)
