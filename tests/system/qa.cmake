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
