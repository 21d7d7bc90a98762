# Performance figures live here, not in timed tests: tq_bench (Google Benchmark).

find_package(benchmark QUIET)
file(GLOB TQ_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/bench/*.cpp")
if(benchmark_FOUND AND TQ_BENCH_SOURCES)
    add_executable(tq_bench ${TQ_BENCH_SOURCES})
    target_link_libraries(tq_bench PRIVATE tq_core benchmark::benchmark_main tq_warnings)
    if(TARGET tq_testsupport)
        target_link_libraries(tq_bench PRIVATE tq_testsupport)
    endif()
    # The quit benchmark closes the program's window through the X server.
    find_package(X11 REQUIRED)
    target_link_libraries(tq_bench PRIVATE X11::X11)
endif()
