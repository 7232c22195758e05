# simdjson built into the programs from Debian's own source package of the
# installed version (scripts/native-simdjson.sh, cached): Debian's shared
# library brings the shared C++ runtime along, and every start of the
# plugin would pay for loading it. Without the source package (offline,
# say) the shared library stays.
execute_process(
  COMMAND sh "${PROJECT_SOURCE_DIR}/scripts/native-simdjson.sh"
  OUTPUT_VARIABLE _simdjson_prefix
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _simdjson_built)
if(_simdjson_built EQUAL 0 AND EXISTS "${_simdjson_prefix}/lib/libsimdjson.a")
  add_library(simdjson::simdjson STATIC IMPORTED)
  set_target_properties(simdjson::simdjson PROPERTIES
    IMPORTED_LOCATION "${_simdjson_prefix}/lib/libsimdjson.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_simdjson_prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS "SIMDJSON_THREADS_ENABLED=1"
    INTERFACE_LINK_LIBRARIES Threads::Threads)
  message(STATUS "simdjson: static, built from Debian's source package (${_simdjson_prefix})")
else()
  message(STATUS "simdjson: Debian's shared library (the static build failed)")
  find_package(simdjson 3 CONFIG REQUIRED)
endif()
