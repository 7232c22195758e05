# libcurl and simdjson for the Linux programs. By default both are the
# static libraries that scripts/native-deps.sh builds from Debian's own
# source packages (scripts/install-deps.sh runs it): a lean libcurl over the
# system's shared OpenSSL and zlib, and a simdjson without the shared C++
# runtime, so that a start of the plugin loads a handful of libraries.
# Configuring never builds or downloads them; it stops when they are
# missing. SORVANE_SYSTEM_LIBS=ON links Debian's shared libraries instead,
# for distribution packagers.
option(SORVANE_SYSTEM_LIBS "Link Debian's shared libcurl and simdjson instead of the static ones scripts/install-deps.sh builds" OFF)

if(SORVANE_SYSTEM_LIBS)
  find_package(CURL REQUIRED)
  find_package(simdjson 3 CONFIG REQUIRED)
  message(NOTICE "sorvane: linking Debian's shared libcurl and simdjson (SORVANE_SYSTEM_LIBS=ON)")
  return()
endif()

execute_process(
  COMMAND sh "${PROJECT_SOURCE_DIR}/scripts/native-deps.sh" --where
  OUTPUT_VARIABLE SORVANE_NATIVE_DEPS
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _native_where)
if(NOT _native_where EQUAL 0 OR NOT EXISTS "${SORVANE_NATIVE_DEPS}/.complete")
  message(FATAL_ERROR
    "The static libcurl and simdjson this build links are not built (looked in '${SORVANE_NATIVE_DEPS}').\n"
    "Build them first with scripts/install-deps.sh, or configure with -DSORVANE_SYSTEM_LIBS=ON "
    "to link Debian's shared libraries instead.")
endif()

add_library(CURL::libcurl STATIC IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES
  IMPORTED_LOCATION "${SORVANE_NATIVE_DEPS}/lib/libcurl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${SORVANE_NATIVE_DEPS}/include"
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "OpenSSL::SSL;OpenSSL::Crypto;ZLIB::ZLIB;Threads::Threads")

add_library(simdjson::simdjson STATIC IMPORTED)
set_target_properties(simdjson::simdjson PROPERTIES
  IMPORTED_LOCATION "${SORVANE_NATIVE_DEPS}/lib/libsimdjson.a"
  INTERFACE_INCLUDE_DIRECTORIES "${SORVANE_NATIVE_DEPS}/include"
  INTERFACE_COMPILE_DEFINITIONS "SIMDJSON_THREADS_ENABLED=1"
  INTERFACE_LINK_LIBRARIES Threads::Threads)
message(STATUS "sorvane: static libcurl and simdjson from ${SORVANE_NATIVE_DEPS}")
