# The built program's popup on Plasma's and GNOME's Wayland sessions, each headless in private namespaces
# (tests/system/wayland_popup.py with the desktops of wayland_hosts.py); screenshots in build/wayland. Skipped
# (77) with the reason printed where neither desktop can be installed or started.
find_program(TARNWICK_WAYLAND_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(TARNWICK_WAYLAND_PYTHON)
    add_test(NAME system_wayland COMMAND ${TARNWICK_WAYLAND_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/wayland_popup.py
        ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/wayland)
    # Two whole desktops, one after the other; they take much of the machine while they start.
    set_tests_properties(system_wayland PROPERTIES TIMEOUT 400 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endif()
