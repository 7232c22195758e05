# The Windows package: `cpack` in build-win/ makes a zip holding the plugin
# sorvane.exe and README-windows.txt, which says how to install it into the
# host CLI. The stand-in host is not in it: Windows users have the real one.
install(TARGETS sorvane RUNTIME DESTINATION . COMPONENT plugin)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/windows/README-windows.txt DESTINATION . COMPONENT plugin)

set(CPACK_GENERATOR "ZIP")
set(CPACK_PACKAGE_NAME "sorvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${SORVANE_BUILD_NUMBER}")
set(CPACK_SYSTEM_NAME "windows-x86_64")
set(CPACK_COMPONENTS_ALL plugin)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
