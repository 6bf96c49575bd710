# tarnwick-poll-harness: the model, the real scanner and the popover view polled fast through the
# model's poll-interval seam, for scripts/measure-runtime (memory, descriptors, row signals and frames
# over many polls). A measuring tool, not a CTest test.
qt_add_executable(tarnwick-poll-harness ${CMAKE_CURRENT_LIST_DIR}/perf_poll_harness.cpp)
target_link_libraries(tarnwick-poll-harness PRIVATE TarnwickApp TarnwickAppplugin VantreUIKitplugin Qt6::Quick)
tarnwick_warnings(tarnwick-poll-harness)
set_target_properties(tarnwick-poll-harness PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# What polling costs the views and the machine: an unchanged scan leaves the rows alone; scans that hang
# are never queued behind each other.
tarnwick_add_test(app_pollingcost
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pollingcost.cpp
    LIBS TarnwickApp tarnwick-test-support
    TIMEOUT 120)

# tarnwick-poll-bench (`make bench`): what a poll costs with the popover closed, beside a full scan with
# the tools and without them, on desktop loads the bench makes itself in namespaces of its own. Not a
# CTest test; nothing is asserted.
add_executable(tarnwick-bench-sleeper ${CMAKE_CURRENT_LIST_DIR}/bench_sleeper.cpp)
tarnwick_warnings(tarnwick-bench-sleeper)
set_target_properties(tarnwick-bench-sleeper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
qt_add_executable(tarnwick-poll-bench ${CMAKE_CURRENT_LIST_DIR}/poll_bench.cpp)
target_link_libraries(tarnwick-poll-bench PRIVATE TarnwickApp)
target_compile_definitions(tarnwick-poll-bench PRIVATE SLEEPER_PATH="$<TARGET_FILE:tarnwick-bench-sleeper>")
add_dependencies(tarnwick-poll-bench tarnwick-bench-sleeper)
tarnwick_warnings(tarnwick-poll-bench)
set_target_properties(tarnwick-poll-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
