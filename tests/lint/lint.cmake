# The tree stays clean: every C++ file as clang-format writes it.
find_program(CLANG_FORMAT_PROGRAM clang-format)
if(CLANG_FORMAT_PROGRAM)
    add_test(NAME lint_clangformat COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_format.sh ${PROJECT_SOURCE_DIR})
    set_tests_properties(lint_clangformat PROPERTIES TIMEOUT 120)
endif()
