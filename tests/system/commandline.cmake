# The command-line modes: parsing and the printed forms as a unit, and the built program from outside
# against real listeners, with no display and no session bus.
tarnwick_add_test(system_commandlinerules
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_commandline_rules.cpp
    LIBS TarnwickApp TIMEOUT 60)

tarnwick_add_test(system_commandline
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_commandline_program.cpp
    LIBS tarnwick-test-support TIMEOUT 180)
target_compile_definitions(system_commandline PRIVATE TARNWICK_PATH="$<TARGET_FILE:tarnwick>")
add_dependencies(system_commandline tarnwick)
