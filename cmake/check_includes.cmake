# Checks every #include "folder/..." under SOURCES against the dependency
# rules of the architecture notes (RULES): lines that read
#   - `folder` depends on `a`, `b` and `c`.
# A folder may include its own headers and those of the folders its rule
# names. Test code (*_test.cpp, *_test_support.h, test_server.*) may also
# include `testing` and `service`. A folder without a rule, or an include
# a rule does not allow, fails the check with one line per include.
#
#   cmake -DRULES=ARCHITECTURE.md -DSOURCES=src -P cmake/check_includes.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT RULES OR NOT SOURCES)
  message(FATAL_ERROR "usage: cmake -DRULES=FILE -DSOURCES=DIR -P check_includes.cmake")
endif()

file(READ "${RULES}" notes)
string(FIND "${notes}" "## Dependency rules" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${RULES}: no \"## Dependency rules\" section")
endif()
string(SUBSTRING "${notes}" ${start} -1 section)
string(LENGTH "## Dependency rules" heading_length)
string(SUBSTRING "${section}" ${heading_length} -1 section)
string(FIND "${section}" "\n## " next)
if(NOT next EQUAL -1)
  string(SUBSTRING "${section}" 0 ${next} section)
endif()
# A rule may wrap: continuation lines are indented.
string(REGEX REPLACE "\n +" " " section "${section}")
string(REPLACE ";" "," section "${section}")
string(REPLACE "\n" ";" lines "${section}")

set(folders_with_rules "")
foreach(line IN LISTS lines)
  if(line MATCHES "^- `([a-z0-9_]+)` depends on (.*)$")
    set(folder "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "`[a-z0-9_]+`" named "${CMAKE_MATCH_2}")
    string(REPLACE "`" "" named "${named}")
    set(allowed_${folder} ${folder} ${named})
    list(APPEND folders_with_rules ${folder})
  endif()
endforeach()

set(broken "")
file(GLOB folders RELATIVE "${SOURCES}" "${SOURCES}/*")
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY "${SOURCES}/${folder}")
    continue()
  endif()
  if(NOT folder IN_LIST folders_with_rules)
    list(APPEND broken "src/${folder}: no dependency rule")
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE "${SOURCES}" "${SOURCES}/${folder}/*.h" "${SOURCES}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    set(allowed ${allowed_${folder}})
    if(file MATCHES "(_test\\.cpp|_test_support\\.h|/test_server\\.(h|cpp))$")
      list(APPEND allowed testing service)
    endif()
    file(STRINGS "${SOURCES}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(include IN LISTS includes)
      if(include MATCHES "\"([a-z0-9_]+)/[^\"]+\"")
        if(NOT CMAKE_MATCH_1 IN_LIST allowed)
          string(STRIP "${include}" include)
          list(APPEND broken "src/${file}: ${include} (${folder} may not depend on ${CMAKE_MATCH_1})")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(broken)
  foreach(line IN LISTS broken)
    message(NOTICE "${line}")
  endforeach()
  list(LENGTH broken count)
  message(FATAL_ERROR "the dependency rules of ${RULES} are broken (${count} findings above)")
endif()
