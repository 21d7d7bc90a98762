# One libFuzzer executable per tests/fuzz/<name>.cpp (fuzz_<name>), each with its seed
# corpus in tests/fuzz/corpus/<name>; the target tq_fuzzers builds them all.

if(NOT TQ_FUZZ)
    return()
endif()

file(GLOB TQ_FUZZ_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/*.cpp")
add_custom_target(tq_fuzzers)
foreach(source IN LISTS TQ_FUZZ_SOURCES)
    get_filename_component(name "${source}" NAME_WE)
    add_executable(fuzz_${name} "${source}")
    target_link_libraries(fuzz_${name} PRIVATE tq_core tq_warnings)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(tq_fuzzers fuzz_${name})
endforeach()
