# Tray shell: the status item, its menu and the popover host over a private session bus; popup placement;
# the single-instance guard.

qt_add_executable(tarnwick-test-sni-watcher ${CMAKE_CURRENT_SOURCE_DIR}/tray_test_watcher.cpp)
target_link_libraries(tarnwick-test-sni-watcher PRIVATE Qt6::Core Qt6::DBus)
tarnwick_warnings(tarnwick-test-sni-watcher)
set_target_properties(tarnwick-test-sni-watcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

tarnwick_add_test(shell_statusitem
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_tst_statusitem.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tray_support.h
    LIBS VantreShell VantreUIKitplugin tarnwick-test-support
    TIMEOUT 120)
target_compile_definitions(shell_statusitem PRIVATE WATCHER_PATH="$<TARGET_FILE:tarnwick-test-sni-watcher>")
add_dependencies(shell_statusitem tarnwick-test-sni-watcher)

# The placement code is compiled into the test itself, under the undefined-behaviour sanitizer, so an overflow on
# extreme coordinates fails the test instead of wrapping silently.
tarnwick_add_test(shell_placement
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_tst_placement.cpp
        ${PROJECT_SOURCE_DIR}/src/VantreShell/popup/VantrePopupPlacement.cpp
    LIBS Qt6::Core)
target_include_directories(shell_placement PRIVATE ${PROJECT_SOURCE_DIR}/src/VantreShell/popup)
target_compile_options(shell_placement PRIVATE -fsanitize=undefined -fno-sanitize-recover=undefined)
target_link_options(shell_placement PRIVATE -fsanitize=undefined)

tarnwick_add_test(shell_singleinstance
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_tst_singleinstance.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tray_support.h
    LIBS VantreShell tarnwick-test-support
    TIMEOUT 60)
