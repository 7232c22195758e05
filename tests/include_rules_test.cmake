# The include check (CHECK) finds every way around a dependency rule, and
# lets the allowed forms pass. Each case writes one small tree under WORK:
# notes with three rules, the folders base, model, render, testing and
# service (with model/deployment.h), and the files the case names.
#
#   cmake -DCHECK=cmake/check_includes.cmake -DWORK=DIR -P tests/include_rules_test.cmake

cmake_minimum_required(VERSION 3.25)

set(notes [=[
# Notes

## Dependency rules

- `base` depends on nothing.
- `model` depends on `base`.
- `render` depends on `base` and
  `model`.
- `testing` depends on `base`.
- `service` depends on `base`.

## After the rules

- `base` depends on `render`.
]=])

set(failures "")
set(case_number 0)

# check_case(<name> EXPECT <text>|PASSES [BY_HAND] [FILES <path> <content>...])
# EXPECT: the check fails and says <text>; PASSES: it succeeds. BY_HAND runs
# it from the tree with relative paths, as a developer would.
function(check_case name)
  cmake_parse_arguments(C "PASSES;BY_HAND" "EXPECT" "FILES" ${ARGN})
  math(EXPR number "${case_number} + 1")
  set(case_number ${number} PARENT_SCOPE)
  set(tree "${WORK}/${number}")
  file(REMOVE_RECURSE "${tree}")
  foreach(folder base model render testing service)
    file(MAKE_DIRECTORY "${tree}/src/${folder}")
  endforeach()
  file(WRITE "${tree}/NOTES.md" "${notes}")
  if(C_FILES)
    file(WRITE "${tree}/src/model/deployment.h" "#pragma once\n")
  endif()
  while(C_FILES)
    list(POP_FRONT C_FILES path content)
    file(WRITE "${tree}/src/${path}" "${content}\n")
  endwhile()

  if(C_BY_HAND)
    set(rules NOTES.md)
    set(sources src)
  else()
    set(rules "${tree}/NOTES.md")
    set(sources "${tree}/src")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -DSOURCES=${sources} -P ${CHECK}
    WORKING_DIRECTORY "${tree}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)

  set(failure "")
  if(C_PASSES AND NOT status EQUAL 0)
    set(failure "refused allowed includes")
  elseif(NOT C_PASSES AND status EQUAL 0)
    set(failure "passed, expected: ${C_EXPECT}")
  elseif(NOT C_PASSES)
    # CMake wraps the text of an error.
    string(REGEX REPLACE "[ \n]+" " " flat "${output}")
    string(REGEX REPLACE "[ \n]+" " " expected "${C_EXPECT}")
    string(FIND "${flat}" "${expected}" at)
    if(at EQUAL -1)
      set(failure "did not say: ${C_EXPECT}")
    endif()
  endif()
  if(failure)
    list(APPEND failures "${name}: ${failure}\n${output}")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

set(leak [=[#include "model/deployment.h"]=])
set(leak_found [=[src/base/leak.cpp: #include "model/deployment.h" (base may not depend on model)]=])

check_case("a quoted include of a folder the rule leaves out"
  EXPECT "${leak_found}" FILES base/leak.cpp "${leak}")
check_case("an include in angle brackets"
  EXPECT [=[src/base/leak.cpp: #include <model/deployment.h> (base may not depend on model)]=]
  FILES base/leak.cpp [=[#include <model/deployment.h>]=])
check_case("a relative include up into another folder"
  EXPECT [=[src/base/leak.cpp: #include "../model/deployment.h" (base may not depend on model)]=]
  FILES base/leak.cpp [=[#include "../model/deployment.h"]=])
check_case("a relative include of a file not there"
  EXPECT [=[src/base/leak.cpp: #include "../render/missing.h" (base may not depend on render)]=]
  FILES base/leak.cpp [=[#include "../render/missing.h"]=])
check_case("a path through the folder's own name"
  EXPECT [=[src/base/leak.cpp: #include <base/../model/deployment.h> (base may not depend on model)]=]
  FILES base/leak.cpp [=[#include <base/../model/deployment.h>]=])
check_case("an include that leaves the sources"
  EXPECT [=[src/render/leak.cpp: #include "../../NOTES.md" (leaves src/)]=]
  FILES render/leak.cpp [=[#include "../../NOTES.md"]=])
check_case("an include in angle brackets that leaves the sources"
  EXPECT [=[src/render/leak.cpp: #include <../outside.h> (leaves src/)]=]
  FILES render/leak.cpp [=[#include <../outside.h>]=])
foreach(extension hpp inc cc hh cxx)
  check_case("a .${extension} file"
    EXPECT "src/base/leak.${extension}: ${leak} (base may not depend on model)"
    FILES base/leak.${extension} "${leak}")
endforeach()
check_case("an include indented and spaced after the hash"
  EXPECT [=[src/base/leak.cpp: #  include "model/deployment.h" (base may not depend on model)]=]
  FILES base/leak.cpp [=[  #  include "model/deployment.h"]=])
check_case("test code reaching beyond testing and service"
  EXPECT [=[src/base/leak_test.cpp: #include "model/deployment.h" (base may not depend on model)]=]
  FILES base/leak_test.cpp "${leak}")
check_case("code that is not a test using testing"
  EXPECT [=[src/base/helper.cpp: #include "testing/temp_dir.h" (base may not depend on testing)]=]
  FILES base/helper.cpp [=[#include "testing/temp_dir.h"]=])
check_case("a folder without a rule"
  EXPECT "src/extra: no dependency rule" FILES extra/a.cpp [=[#include "base/error.h"]=])
check_case("a source file in no folder"
  EXPECT "src/loose.cpp: in no folder" FILES loose.cpp [=[#include "base/error.h"]=])
check_case("run by hand with relative paths"
  EXPECT "${leak_found}" BY_HAND FILES base/leak.cpp "${leak}")
check_case("sources without a file to check"
  EXPECT "no source files to check")
check_case("run by hand without a file to check"
  EXPECT "no source files to check" BY_HAND)

check_case("the allowed forms"
  PASSES
  FILES
    render/view.h "#pragma once"
    render/view.cpp [=[
#include "render/view.h"
#include "view.h"
#include "./view.h"
#include "model/deployment.h"
#include <model/deployment.h>
#include "../model/deployment.h"
#include "base/error.h"
#include <vector>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>]=]
    render/view_test.cpp [=[
#include "testing/temp_dir.h"
#include "service/test_server.h"
#include "render/view.h"]=]
    render/cells.inc [=[#include "model/deployment.h"]=]
    model/records.cc [=[#include "base/error.h"]=])
check_case("run by hand on allowed includes"
  PASSES BY_HAND FILES render/view.cpp [=[#include "model/deployment.h"]=])

if(failures)
  string(JOIN "\n" text ${failures})
  message(FATAL_ERROR "the include check missed:\n${text}")
endif()
message(STATUS "the include check caught every bypass and passed the allowed forms")
