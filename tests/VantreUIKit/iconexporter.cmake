# The application icon set exporter.
tarnwick_add_test(kit_iconexporter
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantreiconexporter.cpp
    LIBS VantreUIKit Qt6::Svg)
