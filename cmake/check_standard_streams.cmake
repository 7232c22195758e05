# Checks that no production file under SOURCES writes standard output or
# standard error but the writer of the standard streams
# (platform/standard_streams*): no file names std::cout, std::cerr,
# std::clog (or their wide forms), stdout, stderr, STDOUT_FILENO,
# STDERR_FILENO or CONOUT$; calls printf, fprintf, vprintf, vfprintf,
# dprintf, puts, putchar, perror, std::print or std::println (whole words:
# base::Sprintf and Logger.Printf are the project's own); calls write or
# _write on descriptor 1 or 2; or calls WriteFile or WriteConsole on the
# handle of standard output or standard error. Comments count too: they
# say "standard output" instead.
#
# Outside production, and so not checked:
#   - tests: *_test.cpp, *_test_support.h, the helper programs the tests
#     start (*_test_child.cpp), the test servers (test_server.*) and
#     testing/, whose output is the test run's;
#   - build tools: base/unicode_tables_tool.cpp writes the character
#     table on standard output for the unicode_tables check, and
#     i18n/embed_tool.cpp reports a failed embedding on standard error;
#     neither is installed;
#   - the writer itself: platform/standard_streams.h, standard_streams.cpp,
#     standard_streams_posix.cpp and standard_streams_win32.cpp.
#
#   cmake -DSOURCES=src -P cmake/check_standard_streams.cmake
#
# With -DEXPECTED=FILE the findings must be that file's lines, in order:
# how the check's own test shows that it finds what is planted.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCES)
  message(FATAL_ERROR "usage: cmake -DSOURCES=DIR -P check_standard_streams.cmake")
endif()
get_filename_component(SOURCES "${SOURCES}" ABSOLUTE)

set(exempt
  "(_test\\.cpp|_test_support\\.h|_test_child\\.cpp)$"
  "(^|/)test_server\\.(h|cpp)$"
  "^testing/"
  "^base/unicode_tables_tool\\.cpp$"
  "^i18n/embed_tool\\.cpp$"
  "^platform/standard_streams(_posix|_win32)?\\.(h|cpp)$")

# Whole words: nothing of a name may touch them.
set(before "(^|[^A-Za-z0-9_])")
set(after "([^A-Za-z0-9_]|$)")
set(names "(std::)?w?(cout|cerr|clog)|stdout|stderr|STDOUT_FILENO|STDERR_FILENO")
set(calls "(std::)?(printf|fprintf|vprintf|vfprintf|dprintf|puts|putchar|perror)|std::(print|println)")
set(patterns
  "${before}(${names})${after}"
  "CONOUT\\$"
  "${before}(${calls})[ \t]*\\("
  "${before}_?write[ \t]*\\([ \t]*(1|2|STDOUT_FILENO|STDERR_FILENO)[ \t]*,"
  "${before}(WriteFile|WriteConsole[AW]?)[ \t]*\\(.*(GetStdHandle|STD_OUTPUT_HANDLE|STD_ERROR_HANDLE)")

# A quick look first: most lines hold none of the names at all.
set(any "cout|cerr|clog|std(out|err)|STD(OUT|ERR)_|CONOUT|print|puts|putchar|perror|write|Write")

set(broken "")
file(GLOB_RECURSE files RELATIVE "${SOURCES}" "${SOURCES}/*.h" "${SOURCES}/*.hpp" "${SOURCES}/*.inc"
     "${SOURCES}/*.cpp" "${SOURCES}/*.cc")
list(SORT files)
foreach(file IN LISTS files)
  set(skip FALSE)
  foreach(rule IN LISTS exempt)
    if(file MATCHES "${rule}")
      set(skip TRUE)
    endif()
  endforeach()
  if(skip)
    continue()
  endif()
  file(STRINGS "${SOURCES}/${file}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "${any}")
      continue()
    endif()
    foreach(pattern IN LISTS patterns)
      if(line MATCHES "${pattern}")
        string(STRIP "${line}" line)
        string(REPLACE ";" "\\;" line "${line}")
        list(APPEND broken "src/${file}:${number}: ${line}")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()

if(EXPECTED)
  file(STRINGS "${EXPECTED}" expected)
  if(NOT broken STREQUAL expected)
    message(NOTICE "found:")
    foreach(line IN LISTS broken)
      message(NOTICE "  ${line}")
    endforeach()
    message(NOTICE "expected:")
    foreach(line IN LISTS expected)
      message(NOTICE "  ${line}")
    endforeach()
    message(FATAL_ERROR "the findings are not those of ${EXPECTED}")
  endif()
  return()
endif()
if(broken)
  foreach(line IN LISTS broken)
    message(NOTICE "${line}")
  endforeach()
  list(LENGTH broken count)
  message(FATAL_ERROR "standard output or standard error written past platform/standard_streams (${count} findings above)")
endif()
