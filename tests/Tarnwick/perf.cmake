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
