# The login item: the XDG autostart entry in a temporary config home.
tarnwick_add_test(shell_loginitem
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantreloginitem.cpp
    LIBS VantreShell
    TIMEOUT 120)
