# The one-shot command-line modes: the selection rules as a unit, and the built program from outside.
tarnwick_add_test(tooling_select
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_tooling_select.cpp
    LIBS TarnwickApp TIMEOUT 60)

tarnwick_add_test(tooling_program
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_tooling_program.cpp
    LIBS Qt6::Gui TIMEOUT 240)
target_compile_definitions(tooling_program PRIVATE TARNWICK_PATH="$<TARGET_FILE:tarnwick>")
add_dependencies(tooling_program tarnwick)
