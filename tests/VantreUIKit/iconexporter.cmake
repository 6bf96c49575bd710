# The application icon set exporter.
tarnwick_add_test(tst_vantreiconexporter
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantreiconexporter.cpp
    LIBS VantreUIKit)
