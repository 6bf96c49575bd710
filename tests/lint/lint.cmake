# The tree stays clean: every C++ file as clang-format writes it.
find_program(CLANG_FORMAT_PROGRAM clang-format)
if(CLANG_FORMAT_PROGRAM)
    add_test(NAME lint_clangformat COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_format.sh ${PROJECT_SOURCE_DIR})
    set_tests_properties(lint_clangformat PROPERTIES TIMEOUT 120)
endif()

# Every QML file of the QML modules (VantreUIKit, Tarnwick) without a qmllint warning. Qt's own per-module lint
# targets know each module's files, import paths and resources; qmllint fails on any warning, and so does the
# build of all_qmllint. They need only the type registrations, which the build made already.
add_test(NAME lint_qmllint COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target all_qmllint)
set_tests_properties(lint_qmllint PROPERTIES TIMEOUT 300)
