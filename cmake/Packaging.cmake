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

set(SORVANE_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${SORVANE_BUILD_NUMBER}")
set(SORVANE_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
find_program(SORVANE_GZIP gzip REQUIRED)

# Beside the programs, each package holds what Debian asks of one
# (tests/install_test.sh runs lintian on them): its copyright file, its
# changelog and the manual pages of its programs, all gzipped as Debian
# does (gzip -9n: the best compression, no name or time in the header).
function(sorvane_gzip source target)
  add_custom_command(OUTPUT ${source}.gz
    COMMAND ${SORVANE_GZIP} -9nkf ${source}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${source}.gz)
endfunction()

# The manual pages are written at build time by tools that read the
# programs' own definitions: the plugin's command catalog, the host's table
# of what it understands, the simulator's flag table (src/manual).
set(SORVANE_MAN_DIR ${CMAKE_BINARY_DIR}/man)
function(sorvane_manual_page name component)
  add_custom_command(OUTPUT ${SORVANE_MAN_DIR}/${name}.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SORVANE_MAN_DIR}
    COMMAND ${ARGN} ${SORVANE_MAN_DIR}/${name}.1
    DEPENDS ${ARGV2}
    VERBATIM)
  sorvane_gzip(${SORVANE_MAN_DIR}/${name}.1 sorvane_man_${name})
  add_dependencies(sorvane_manual_pages sorvane_man_${name})
  install(FILES ${SORVANE_MAN_DIR}/${name}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
add_custom_target(sorvane_manual_pages)
sorvane_manual_page(sorvane plugin sorvane-manual sorvane ${SORVANE_PACKAGE_VERSION})
sorvane_manual_page(sorvane-host tools sorvane-manual sorvane-host ${SORVANE_PACKAGE_VERSION})
sorvane_manual_page(sorvane-sim tools sorvane-sim-manual ${SORVANE_PACKAGE_VERSION})

# The copyright file names every piece of code the package's programs hold
# (packaging/copyright/). The plugin links libcurl and the C++ runtime
# statically unless built against Debian's shared libraries or sanitized;
# simdjson's and the JSON library's headers compile code into it either way.
include(Copyright)
set(_plugin_pieces sorvane)
if(NOT SORVANE_SYSTEM_LIBS)
  list(APPEND _plugin_pieces libcurl)
endif()
list(APPEND _plugin_pieces simdjson nlohmann-json)
if(NOT SORVANE_SANITIZE)
  list(APPEND _plugin_pieces gcc-runtime)
endif()
sorvane_copyright(OUTPUT ${SORVANE_PACKAGING_DIR}/sorvane/copyright PIECES ${_plugin_pieces})
sorvane_copyright(OUTPUT ${SORVANE_PACKAGING_DIR}/sorvane-tools/copyright PIECES sorvane nlohmann-json cpp-httplib)

# The package is its own upstream (a native package in Debian's terms), so
# the changelog is changelog.gz; it carries the version the package has.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${SORVANE_PACKAGING_DIR}/changelog @ONLY)
sorvane_gzip(${SORVANE_PACKAGING_DIR}/changelog sorvane_changelog)

foreach(row "plugin:sorvane" "tools:sorvane-tools")
  string(REPLACE ":" ";" row "${row}")
  list(GET row 0 component)
  list(GET row 1 package)
  install(FILES ${SORVANE_PACKAGING_DIR}/${package}/copyright ${SORVANE_PACKAGING_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
if(NOT SORVANE_SYSTEM_LIBS)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/sorvane.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME sorvane COMPONENT plugin)
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "sorvane")
set(CPACK_PACKAGE_VERSION "${SORVANE_PACKAGE_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Staged red/black deployments in Cloud Foundry through the Sorvane service")
set(CPACK_PACKAGE_CONTACT "sorvane maintainers <sorvane@corvala.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_SOURCE "sorvane")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library dependencies (libcurl, zlib, OpenSSL) are read from the executables.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "/usr")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The programs are packed stripped: CPack moves their debug symbols, by
# build ID, into a sorvane-dbgsym and a sorvane-tools-dbgsym package (.ddeb)
# and strips them itself (with CPACK_STRIP_FILES there would be nothing left
# to move).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/RepairDebugPackages.cmake)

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
