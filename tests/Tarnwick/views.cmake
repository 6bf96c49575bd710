# The popup's views on real QML: one port row on its own, and the whole popover on a model, from sample
# snapshots to real listener processes that its buttons stop.
set(VIEWS_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

tarnwick_add_test(app_portrow
    SOURCES ${VIEWS_TEST_DIR}/tst_views_portrow.cpp ${VIEWS_TEST_DIR}/ViewsTestSupport.h
    LIBS TarnwickApp TarnwickAppplugin VantreUIKitplugin Qt6::Quick
    TIMEOUT 120)

tarnwick_add_test(app_popover
    SOURCES ${VIEWS_TEST_DIR}/tst_views_popover.cpp ${VIEWS_TEST_DIR}/ViewsTestSupport.h
    LIBS TarnwickApp TarnwickAppplugin VantreUIKitplugin Qt6::Quick tarnwick-test-support
    TIMEOUT 180)
