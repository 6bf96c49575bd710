# Keyboard behaviour of the kit's controls, in Qt Quick Test: one runner for every tst_*.qml file of quick/.
tarnwick_add_test(kit_quick
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/quick/kit_quick.cpp
    LIBS VantreUIKit VantreUIKitplugin Qt6::QuickTest)
target_compile_definitions(kit_quick PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/quick")
