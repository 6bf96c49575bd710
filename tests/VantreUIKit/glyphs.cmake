# Kit glyphs and the VantreSymbol item.
tarnwick_add_test(kit_glyphs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vantreglyphs.cpp
    LIBS VantreUIKit VantreUIKitplugin Qt6::Quick)

# The glyph sheet and an exported icon set in the build tree, for looking at the artwork.
qt_add_executable(glyph_sheet ${CMAKE_CURRENT_LIST_DIR}/glyph_sheet.cpp)
target_link_libraries(glyph_sheet PRIVATE VantreUIKit VantreUIKitplugin Qt6::Quick)
tarnwick_warnings(glyph_sheet)
add_test(NAME kit_glyphsheet COMMAND glyph_sheet ${CMAKE_BINARY_DIR}/sheets/glyph-sheet.png 2 ${CMAKE_BINARY_DIR}/sheets/iconset)
add_test(NAME kit_glyphsheet_1x COMMAND glyph_sheet ${CMAKE_BINARY_DIR}/sheets/glyph-sheet@1x.png 1)
set_tests_properties(kit_glyphsheet kit_glyphsheet_1x PROPERTIES TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
