# The built tarnwick on Xvfb with a private session bus: status item, popup, menu, fallback tray, second start.

if(TARGET tarnwick-test-sni-watcher AND TARGET PkgConfig::XCB)
    tarnwick_add_test(system_tray
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_tst_app.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tray_x11.h
            ${CMAKE_CURRENT_SOURCE_DIR}/PopupWindowLookup.h
        LIBS Qt6::DBus Qt6::Gui PkgConfig::XCB tarnwick-test-support
        TIMEOUT 180)
    target_include_directories(system_tray PRIVATE ${CMAKE_SOURCE_DIR}/tests/VantreShell)
    target_compile_definitions(system_tray PRIVATE
        TARNWICK_PATH="$<TARGET_FILE:tarnwick>"
        WATCHER_PATH="$<TARGET_FILE:tarnwick-test-sni-watcher>"
        SCREENSHOT_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(system_tray tarnwick tarnwick-test-sni-watcher tarnwick-test-listener)
endif()
