# The login item: the XDG autostart entry in a temporary config home.
tarnwick_add_test(tst_vantreloginitem
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantreloginitem.cpp
    LIBS VantreUIKit
    TIMEOUT 120)
