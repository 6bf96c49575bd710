# The built tarnwick on Xvfb with a private session bus: status item, popup, menu, fallback tray, second start.

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(TRAY_TEST_XCB QUIET IMPORTED_TARGET xcb)
endif()

if(TARGET tarnwick-test-sni-watcher AND TRAY_TEST_XCB_FOUND)
    tarnwick_add_test(tst_tray_app
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_tst_app.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tray_x11.h
        LIBS Qt6::DBus Qt6::Gui PkgConfig::TRAY_TEST_XCB tarnwick-test-support
        TIMEOUT 180)
    target_include_directories(tst_tray_app PRIVATE ${CMAKE_SOURCE_DIR}/tests/VantreUIKit)
    target_compile_definitions(tst_tray_app PRIVATE
        TARNWICK_PATH="$<TARGET_FILE:tarnwick>"
        WATCHER_PATH="$<TARGET_FILE:tarnwick-test-sni-watcher>"
        SCREENSHOT_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(tst_tray_app tarnwick tarnwick-test-sni-watcher tarnwick-test-listener)
endif()
