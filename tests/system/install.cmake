# A staged install holds the program, a valid menu entry and the icon in the hicolor theme.
add_test(NAME system_install
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_install.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/data/tarnwick.desktop)
set_tests_properties(system_install PROPERTIES TIMEOUT 120)
