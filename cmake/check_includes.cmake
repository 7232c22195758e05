# Checks every #include of the sources under SOURCES against the dependency
# rules of the architecture notes (RULES): lines that read
#   - `folder` depends on `a`, `b` and `c`.
# A folder may include its own headers and those of the folders its rule
# names. Test code (*_test.cpp, *_test_support.h, test_server.*) may also
# include `testing` and `service`. A folder without a rule, a source file in
# no folder, or an include a rule does not allow, fails the check with one
# line per finding.
#
# An include is taken where the compiler finds it, with SOURCES on the
# include path: "x" first beside the including file, then under SOURCES;
# <x> under SOURCES. So <folder/x.h> counts as "folder/x.h", and "../x.h"
# counts as the folder it lands in; an include that leaves SOURCES is never
# allowed. Anything else (<vector>, <curl/curl.h>) is no folder of SOURCES.
#
#   cmake -DRULES=ARCHITECTURE.md -DSOURCES=src -P cmake/check_includes.cmake
#
# Relative paths are taken from the current directory.

cmake_minimum_required(VERSION 3.25)

if(NOT RULES OR NOT SOURCES)
  message(FATAL_ERROR "usage: cmake -DRULES=FILE -DSOURCES=DIR -P check_includes.cmake")
endif()
# In script mode the current source directory is the working directory.
cmake_path(ABSOLUTE_PATH RULES BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
cmake_path(ABSOLUTE_PATH SOURCES BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
string(REGEX REPLACE "/$" "" SOURCES "${SOURCES}")
if(NOT EXISTS "${RULES}" OR IS_DIRECTORY "${RULES}")
  message(FATAL_ERROR "${RULES}: no such file")
endif()
if(NOT IS_DIRECTORY "${SOURCES}")
  message(FATAL_ERROR "${SOURCES}: no such directory")
endif()

set(source_patterns h hh hpp hxx inc ipp inl tcc c cc cpp cxx)

# Sets allowed_<folder> for every rule and `folders_with_rules`.
function(read_rules)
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
  set(folders "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^- `([a-z0-9_]+)` depends on (.*)$")
      set(folder "${CMAKE_MATCH_1}")
      string(REGEX MATCHALL "`[a-z0-9_]+`" named "${CMAKE_MATCH_2}")
      string(REPLACE "`" "" named "${named}")
      set(allowed_${folder} ${folder} ${named} PARENT_SCOPE)
      list(APPEND folders ${folder})
    endif()
  endforeach()
  if(NOT folders)
    message(FATAL_ERROR "${RULES}: the \"## Dependency rules\" section names no rule")
  endif()
  set(folders_with_rules ${folders} PARENT_SCOPE)
endfunction()

# The absolute, normalized path the compiler takes for an include of `path`
# (`delimiter` is " or <) from the file `including`.
function(resolve_include including delimiter path out)
  cmake_path(GET including PARENT_PATH beside)
  if(delimiter STREQUAL "\"" AND EXISTS "${beside}/${path}")
    set(found "${beside}/${path}")
  elseif(EXISTS "${SOURCES}/${path}")
    set(found "${SOURCES}/${path}")
  elseif(delimiter STREQUAL "\"" AND path MATCHES "(^|/)\\.\\.?/")
    # Found nowhere: a relative form is still read as written.
    set(found "${beside}/${path}")
  else()
    set(found "${SOURCES}/${path}")
  endif()
  cmake_path(NORMAL_PATH found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The folder of SOURCES that `path` (absolute, normalized) lies in; empty
# when it lies in none, "..": outside SOURCES.
function(folder_of path out)
  cmake_path(IS_PREFIX SOURCES "${path}" NORMALIZE inside)
  if(NOT inside)
    set(${out} ".." PARENT_SCOPE)
    return()
  endif()
  file(RELATIVE_PATH relative "${SOURCES}" "${path}")
  set(folder "")
  if(relative MATCHES "^([^/]+)/")
    if(IS_DIRECTORY "${SOURCES}/${CMAKE_MATCH_1}")
      set(folder "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# Appends to `findings` (in the caller) each include of `file` (relative to
# SOURCES) that its folder may not make.
function(check_file file folder)
  set(allowed ${allowed_${folder}})
  if(file MATCHES "(_test\\.cpp|_test_support\\.h|/test_server\\.(h|cpp))$")
    list(APPEND allowed testing service)
  endif()
  file(STRINGS "${SOURCES}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  set(found ${findings})
  foreach(include IN LISTS includes)
    if(NOT include MATCHES "include[ \t]*(\"([^\"]+)\"|<([^>]+)>)")
      continue()
    endif()
    string(SUBSTRING "${CMAKE_MATCH_1}" 0 1 delimiter)
    set(path "${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
    resolve_include("${SOURCES}/${file}" "${delimiter}" "${path}" target)
    folder_of("${target}" target_folder)
    string(STRIP "${include}" include)
    if(target_folder STREQUAL "..")
      list(APPEND found "src/${file}: ${include} (leaves src/)")
    elseif(target_folder AND NOT target_folder IN_LIST allowed)
      list(APPEND found "src/${file}: ${include} (${folder} may not depend on ${target_folder})")
    endif()
  endforeach()
  set(findings ${found} PARENT_SCOPE)
endfunction()

read_rules()

set(patterns "")
foreach(extension IN LISTS source_patterns)
  list(APPEND patterns "${SOURCES}/*.${extension}")
endforeach()
file(GLOB_RECURSE files RELATIVE "${SOURCES}" ${patterns})
if(NOT files)
  message(FATAL_ERROR "${SOURCES}: no source files to check")
endif()
list(SORT files)

set(findings "")
set(folders_without_rules "")
foreach(file IN LISTS files)
  if(NOT file MATCHES "^([^/]+)/")
    list(APPEND findings "src/${file}: in no folder, so under no dependency rule")
    continue()
  endif()
  set(folder "${CMAKE_MATCH_1}")
  if(NOT folder IN_LIST folders_with_rules)
    if(NOT folder IN_LIST folders_without_rules)
      list(APPEND folders_without_rules ${folder})
      list(APPEND findings "src/${folder}: no dependency rule")
    endif()
    continue()
  endif()
  check_file("${file}" "${folder}")
endforeach()

if(findings)
  foreach(line IN LISTS findings)
    message(NOTICE "${line}")
  endforeach()
  list(LENGTH findings count)
  message(FATAL_ERROR "the dependency rules of ${RULES} are broken (${count} findings above)")
endif()
