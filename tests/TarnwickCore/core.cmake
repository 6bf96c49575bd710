# Port core tests: pure rules, records and the state file, discovery, and the scanner,
# the last two against the real lsof/ps/kill and real listener processes.
set(CORE_TESTS ${CMAKE_CURRENT_SOURCE_DIR})

tarnwick_add_test(core_logic SOURCES ${CORE_TESTS}/tst_portlogic.cpp LIBS TarnwickCore TIMEOUT 60)

# Stores two state lists in turn until it is killed; the atomicity test kills it mid-store.
add_executable(tarnwick-state-writer ${CORE_TESTS}/state_writer.cpp ${CORE_TESTS}/StateWriterLists.h)
target_link_libraries(tarnwick-state-writer PRIVATE TarnwickCore)
tarnwick_warnings(tarnwick-state-writer)
set_target_properties(tarnwick-state-writer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

tarnwick_add_test(core_records SOURCES ${CORE_TESTS}/tst_portrecords.cpp ${CORE_TESTS}/StateWriterLists.h
    LIBS TarnwickCore TIMEOUT 120)
target_compile_definitions(core_records PRIVATE STATE_WRITER_PATH="$<TARGET_FILE:tarnwick-state-writer>")
add_dependencies(core_records tarnwick-state-writer)

tarnwick_add_test(core_discovery SOURCES ${CORE_TESTS}/tst_portdiscovery.cpp ${CORE_TESTS}/CoreTestSupport.h
    LIBS TarnwickCore tarnwick-test-support TIMEOUT 120)

# A second process on the core: concurrent locks from two instances, and a stop run as another user.
add_executable(tarnwick-core-probe ${CORE_TESTS}/core_probe.cpp)
target_link_libraries(tarnwick-core-probe PRIVATE TarnwickCore)
tarnwick_warnings(tarnwick-core-probe)
set_target_properties(tarnwick-core-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

tarnwick_add_test(core_scanner SOURCES ${CORE_TESTS}/tst_portscanner.cpp ${CORE_TESTS}/CoreTestSupport.h
    LIBS TarnwickCore tarnwick-test-support TIMEOUT 120)
target_compile_definitions(core_scanner PRIVATE CORE_PROBE_PATH="$<TARGET_FILE:tarnwick-core-probe>")
add_dependencies(core_scanner tarnwick-core-probe)

# The kernel's listening-socket list, and discovery from it and /proc beside lsof and ps.
tarnwick_add_test(core_listenerwatch SOURCES ${CORE_TESTS}/tst_listenerwatch.cpp
    LIBS TarnwickCore tarnwick-test-support TIMEOUT 60)
tarnwick_add_test(core_nativediscovery SOURCES ${CORE_TESTS}/tst_nativediscovery.cpp ${CORE_TESTS}/CoreTestSupport.h
    LIBS TarnwickCore tarnwick-test-support TIMEOUT 120)
