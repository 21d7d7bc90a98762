# nlohmann-json, header-only (Debian's nlohmann-json3-dev), behind platform/Json.
# Only its own headers are copied into the build tree: a cross build must never see
# the rest of the host's include folder.

find_path(TQ_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(TQ_NLOHMANN_INCLUDE "${CMAKE_BINARY_DIR}/nlohmann-json")
file(COPY "${TQ_NLOHMANN_JSON_DIR}/nlohmann" DESTINATION "${TQ_NLOHMANN_INCLUDE}")

add_library(tq_nlohmann_json INTERFACE)
target_include_directories(tq_nlohmann_json SYSTEM INTERFACE "${TQ_NLOHMANN_INCLUDE}")
target_link_libraries(tq_core PRIVATE tq_nlohmann_json)
