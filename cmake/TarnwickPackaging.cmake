# `make package`: a Debian package of the installed tree, built by CPack (tarnwick_<version>_<arch>.deb).
#
# Depends is the shared-library scan (dpkg-shlibdeps) plus what no scan can see: the QML modules the views
# import (with the modules those import in turn), the Qt platform plugins and D-Bus. The system-tests check
# that every import of the tree's QML files is covered by this list.
set(TARNWICK_QML_PACKAGES
    qml6-module-qtqml
    qml6-module-qtqml-models
    qml6-module-qtqml-workerscript
    qml6-module-qtquick
    qml6-module-qtquick-layouts
    qml6-module-qtquick-templates
    qml6-module-qtquick-window)
list(JOIN TARNWICK_QML_PACKAGES ", " TARNWICK_QML_DEPENDS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray utility that lists and stops listening development servers")
# No project address exists yet; a distribution or a release sets its own.
set(TARNWICK_PACKAGE_MAINTAINER "Tarnwick developers <tarnwick@localhost>" CACHE STRING "The package's Maintainer")
set(CPACK_PACKAGE_CONTACT "${TARNWICK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${TARNWICK_QML_DEPENDS}, qt6-qpa-plugins, dbus")
# Discovery reads the kernel's socket list and /proc where lsof or ps is missing; stopping runs /bin/kill,
# which procps provides. The Wayland platform plugin serves Wayland sessions, xdg-utils opens addresses and
# folders, Inter draws the previews as designed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lsof, procps, qt6-wayland, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-inter")
# The summary is the Description's first line; this is the extended text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarnwick shows in the system tray how many development servers are
running. Its popup lists every process listening on a TCP port of the machine,
marks the ones that look like development servers, stops the owner (SIGTERM,
or SIGKILL), locks ports against being stopped, copies or opens the server's
local address, and can start at login.")
set(CPACK_STRIP_FILES ON)
include(CPack)
