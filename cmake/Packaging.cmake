# `cmake --install` puts the plugin, the small host and the simulator in
# <prefix>/bin; `cpack` (run in the build directory) makes a .deb of them.
install(TARGETS sorvane corvala sorvane-sim RUNTIME DESTINATION bin)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "sorvane")
set(CPACK_PACKAGE_VERSION "0.1.${SORVANE_BUILD_NUMBER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Staged red/black deployments in Cloud Foundry through the Sorvane service")
set(CPACK_PACKAGE_CONTACT "sorvane maintainers <sorvane@corvala.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library dependencies (libcurl, zlib, OpenSSL) are read from the executables.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "/usr")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
include(CPack)
