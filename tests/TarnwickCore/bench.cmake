# tarnwick-bench (`make bench`): discovery timings beside the tools alone. Not a CTest test.
add_executable(tarnwick-bench ${CMAKE_CURRENT_SOURCE_DIR}/tarnwick_bench.cpp)
target_link_libraries(tarnwick-bench PRIVATE TarnwickCore)
tarnwick_warnings(tarnwick-bench)
set_target_properties(tarnwick-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
