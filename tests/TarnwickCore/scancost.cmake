# What a scan reads and leaves behind: the process table of the listed pids only, and no descriptor or
# thread left by any run of a tool.
tarnwick_add_test(core_scancost SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_scancost.cpp
    LIBS TarnwickCore tarnwick-test-support TIMEOUT 60)
