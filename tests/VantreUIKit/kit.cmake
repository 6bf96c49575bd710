# The design kit: tokens, environment and desktop settings, surfaces, controls, header and footer.
tarnwick_add_test(kit_tokens
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantretokens.cpp
    LIBS VantreUIKit VantreUIKitplugin Qt6::Qml)

tarnwick_add_test(kit_environment
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantreenvironment.cpp
    LIBS VantreUIKit VantreUIKitplugin Qt6::Quick)

# The kit sheet: every component in light and dark, standard and increased contrast, at 2x, as PNG files in
# the build tree (sheets/kit-*.png), for looking at.
qt_add_executable(vantre_kit_sheet ${CMAKE_CURRENT_LIST_DIR}/kit/kit_sheet.cpp)
target_link_libraries(vantre_kit_sheet PRIVATE VantreUIKit VantreUIKitplugin Qt6::Quick Qt6::Test)
tarnwick_warnings(vantre_kit_sheet)
add_test(NAME kit_sheet
    COMMAND vantre_kit_sheet ${CMAKE_CURRENT_LIST_DIR}/kit/KitSheet.qml ${CMAKE_BINARY_DIR}/sheets)
set_tests_properties(kit_sheet PROPERTIES TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")

# Pixel tests read 0.5-point hairlines as whole device pixels, so they render at 2 pixels per point.
tarnwick_add_test(kit_surfaces
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantresurfaces.cpp ${CMAKE_CURRENT_LIST_DIR}/kit/KitScene.h
    LIBS VantreUIKit VantreUIKitplugin Qt6::Quick
    ENV QT_SCALE_FACTOR=2)

tarnwick_add_test(kit_controls
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantrecontrols.cpp ${CMAKE_CURRENT_LIST_DIR}/kit/KitScene.h
    LIBS VantreUIKit VantreUIKitplugin Qt6::Quick
    ENV QT_SCALE_FACTOR=2)

tarnwick_add_test(kit_headerfooter
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantreheaderfooter.cpp ${CMAKE_CURRENT_LIST_DIR}/kit/KitScene.h
    LIBS VantreUIKit VantreUIKitplugin Qt6::Quick
    ENV QT_SCALE_FACTOR=2)

# Desktop preferences over a private session bus of the test's own, with a stand-in portal.
tarnwick_add_test(kit_desktopsettings
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantredesktopsettings.cpp
    LIBS VantreUIKit Qt6::DBus tarnwick-test-support
    TIMEOUT 60)

# X11: the compositor check and the blur-behind hint, against an X server the test starts itself.
if(TARGET PkgConfig::XCB)
    tarnwick_add_test(kit_x11
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantrex11.cpp ${CMAKE_CURRENT_LIST_DIR}/kit/KitScene.h
        LIBS VantreUIKit VantreUIKitplugin Qt6::Quick PkgConfig::XCB tarnwick-test-support
        TIMEOUT 60)
endif()
