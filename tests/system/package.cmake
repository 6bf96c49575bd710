# The Debian package `make package` builds: control fields, contents, menu entry, metainfo, QML dependencies.
find_program(DPKG_DEB_PROGRAM dpkg-deb)
find_program(PYTHON3_PROGRAM python3)
if(DPKG_DEB_PROGRAM AND PYTHON3_PROGRAM)
    add_test(NAME system_package
        COMMAND ${PYTHON3_PROGRAM} ${CMAKE_CURRENT_LIST_DIR}/check_package.py ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
    set_tests_properties(system_package PROPERTIES TIMEOUT 600)
endif()
