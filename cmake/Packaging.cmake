# Two install components, and a .deb of each from `cpack` (run in the build
# directory):
#   plugin  the package `sorvane`: the plugin alone, for the real host CLI;
#   tools   the package `sorvane-tools`: the small stand-in host and the
#           service simulator, for trying the plugin without the host.
# The stand-in host is installed as `sorvane-host` so that it cannot take
# the place of the real `corvala`; it starts the `sorvane` in its own
# directory, which both packages install into. In the build tree it keeps
# its name `corvala`.
install(TARGETS sorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT plugin)
install(PROGRAMS $<TARGET_FILE:corvala> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME sorvane-host COMPONENT tools)
install(TARGETS sorvane-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "sorvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${SORVANE_BUILD_NUMBER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Staged red/black deployments in Cloud Foundry through the Sorvane service")
set(CPACK_PACKAGE_CONTACT "sorvane maintainers <sorvane@corvala.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library dependencies (libcurl, zlib, OpenSSL) are read from the executables.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "/usr")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin tools)
set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME "sorvane")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME "sorvane-tools")
# CPack puts the summary above each package's own description.
set(CPACK_DEBIAN_PLUGIN_DESCRIPTION "The sorvane plugin of the corvala CLI: `corvala sorvane COMMAND` creates,
advances, pauses, rolls back and watches staged deployments.")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Tools for trying the sorvane plugin without the corvala CLI and its
service: sorvane-host starts the plugin the way the corvala CLI does, and
sorvane-sim is an in-memory stand-in for the Sorvane service.")
# The stand-in host has nothing to start without the plugin.
set(CPACK_COMPONENT_TOOLS_DEPENDS plugin)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
include(CPack)
