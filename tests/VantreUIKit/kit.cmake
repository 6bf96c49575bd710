# The design kit: tokens, environment and desktop settings, surfaces, controls, header and footer.
tarnwick_add_test(tst_vantretokens
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantretokens.cpp
    LIBS VantreUIKit VantreUIKitplugin Qt6::Qml)

tarnwick_add_test(tst_vantreenvironment
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantreenvironment.cpp
    LIBS VantreUIKit VantreUIKitplugin Qt6::Quick)
