# Every build checks the includes of src/ against the dependency rules of
# ARCHITECTURE.md (cmake/check_includes.cmake), again whenever a file under
# src/, the notes or the check change; a broken rule fails the build.
file(GLOB_RECURSE _include_rules_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*)
set(_include_rules_stamp ${CMAKE_BINARY_DIR}/include_rules.stamp)
add_custom_command(OUTPUT ${_include_rules_stamp}
  COMMAND ${CMAKE_COMMAND} -DRULES=${CMAKE_SOURCE_DIR}/ARCHITECTURE.md -DSOURCES=${CMAKE_SOURCE_DIR}/src
          -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${_include_rules_stamp}
  DEPENDS ${_include_rules_inputs} ${CMAKE_SOURCE_DIR}/ARCHITECTURE.md ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
  COMMENT "Checking the includes of src/ against the dependency rules"
  VERBATIM)
add_custom_target(include_rules ALL DEPENDS ${_include_rules_stamp})
