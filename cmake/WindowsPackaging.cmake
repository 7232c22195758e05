# The Windows package: `cpack` in build-win/ makes a zip holding the plugin
# sorvane.exe, README-windows.txt, which says how to install it into the
# host CLI, and the licences (tests/windows_zip.sh checks it). The
# stand-in host is not in it: Windows users have the real one.
install(TARGETS sorvane RUNTIME DESTINATION . COMPONENT plugin)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/windows/README-windows.txt DESTINATION . COMPONENT plugin)

# The licences of the code sorvane.exe holds, linked in statically: the
# copyright file of the Debian packages made for this build's pieces
# (packaging/copyright/), and in licenses/ the full texts it refers to,
# which a Debian system keeps in /usr/share/common-licenses.
include(Copyright)
sorvane_copyright(OUTPUT ${CMAKE_BINARY_DIR}/packaging/COPYRIGHT.txt LICENSE_DIR licenses FULL_TEXTS _full_texts
  PIECES sorvane libcurl zlib simdjson nlohmann-json gcc-runtime mingw-w64)
install(FILES ${CMAKE_BINARY_DIR}/packaging/COPYRIGHT.txt DESTINATION . COMPONENT plugin)
foreach(name IN LISTS _full_texts)
  install(FILES /usr/share/common-licenses/${name} DESTINATION licenses RENAME ${name}.txt COMPONENT plugin)
endforeach()

set(CPACK_GENERATOR "ZIP")
set(CPACK_PACKAGE_NAME "sorvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${SORVANE_BUILD_NUMBER}")
set(CPACK_SYSTEM_NAME "windows-x86_64")
set(CPACK_COMPONENTS_ALL plugin)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
