# The popup as people use it: the real popover view in the real popup window, driven in this process.
#
# tarnwick-test-portal is not run by a test: it stands in for the desktop portal when a person runs the built
# program on a desktop of their own (Xvfb, a private bus, the test watcher) to look at it in the dark scheme:
#   tarnwick-test-portal --color-scheme 1 &   # then start tarnwick on the same session bus

qt_add_executable(tarnwick-test-portal ${CMAKE_CURRENT_SOURCE_DIR}/qa_test_portal.cpp)
target_link_libraries(tarnwick-test-portal PRIVATE Qt6::Core Qt6::DBus)
tarnwick_warnings(tarnwick-test-portal)
set_target_properties(tarnwick-test-portal PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# In this process: the delegate builds the model, the view and the host; no bus reaches a desktop.
tarnwick_add_test(system_popup
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qa_tst_popup.cpp
    LIBS TarnwickApp TarnwickAppplugin VantreUIKitplugin Qt6::Quick Qt6::QuickWidgets Qt6::Widgets tarnwick-test-support
    ENV DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarnwick-qa-bus
    TIMEOUT 60)

# The built program as a screen reader reads it, over AT-SPI from outside (tests/system/a11y_popup.py, on the
# privdesk desktop). The system's Python, where Debian's GObject bindings for libatspi live; 77: a tool is missing.
find_program(TARNWICK_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(TARNWICK_SYSTEM_PYTHON)
    add_test(NAME system_a11y COMMAND ${TARNWICK_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/a11y_popup.py
        ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(system_a11y PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()

# The built program's popup on screen: its frame with a compositor and without one, in both schemes.
if(TARGET PkgConfig::XCB)
    tarnwick_add_test(system_frame
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frame_tst_popup.cpp ${CMAKE_CURRENT_SOURCE_DIR}/PopupWindowLookup.h
        LIBS VantreShell Qt6::Gui PkgConfig::XCB tarnwick-test-support
        TIMEOUT 180)
    target_compile_definitions(system_frame PRIVATE
        TARNWICK_PATH="$<TARGET_FILE:tarnwick>"
        PORTAL_PATH="$<TARGET_FILE:tarnwick-test-portal>"
        SCREENSHOT_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(system_frame tarnwick tarnwick-test-portal)
endif()
