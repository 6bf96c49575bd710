# The one-shot command-line modes: the selection rules as a unit, and the built program from outside.
tarnwick_add_test(system_toolingselect
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_tooling_select.cpp
    LIBS TarnwickApp TIMEOUT 60)

tarnwick_add_test(system_tooling
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_tooling_program.cpp
    LIBS Qt6::Gui TIMEOUT 240)
target_compile_definitions(system_tooling PRIVATE TARNWICK_PATH="$<TARGET_FILE:tarnwick>")
add_dependencies(system_tooling tarnwick)
