# Settings every target of the project links: warnings and sanitizers.
add_library(sorvane_settings INTERFACE)
target_compile_options(sorvane_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wconversion
  -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
target_include_directories(sorvane_settings INTERFACE ${CMAKE_SOURCE_DIR}/src)

option(SORVANE_WERROR "Treat warnings as errors" OFF)
if(SORVANE_WERROR)
  target_compile_options(sorvane_settings INTERFACE -Werror)
endif()

# SORVANE_SANITIZE: empty, "address;undefined" or "thread".
set(SORVANE_SANITIZE "" CACHE STRING "Sanitizers to build with")
if(SORVANE_SANITIZE)
  list(JOIN SORVANE_SANITIZE "," _san)
  target_compile_options(sorvane_settings INTERFACE -fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(sorvane_settings INTERFACE -fsanitize=${_san})
endif()

# sorvane_add_test(<name> SOURCES ... LIBS ... [SLOW <Suite.Case>...]): one
# GoogleTest binary under CTest, its cases labelled `unit`; the SLOW ones are
# labelled `slow` instead, a stage of their own in scripts/test.sh.
function(sorvane_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;SLOW" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main sorvane_settings)
  target_compile_definitions(${name} PRIVATE
    SORVANE_VECTORS_DIR="${CMAKE_SOURCE_DIR}/tests/vectors"
    SORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(T_SLOW)
    list(JOIN T_SLOW ":" slow)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${slow}" PROPERTIES LABELS unit)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "${slow}" PROPERTIES LABELS slow)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS unit)
  endif()
endfunction()
