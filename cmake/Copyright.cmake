# sorvane_copyright(OUTPUT <file> PIECES <piece>... [LICENSE_DIR <dir>]
#                   [FULL_TEXTS <variable>])
#
# Writes a machine-readable copyright file (DEP-5) from the paragraphs in
# packaging/copyright/: the header, the Files paragraphs of each piece of
# code a package holds (piece-<name>.dep5), then one License paragraph
# (license-<name>.dep5) for every licence they name without its text.
# A licence that Debian keeps in /usr/share/common-licenses refers to it as
# "@FILE:<name>@": that becomes /usr/share/common-licenses/<name>, or, with
# LICENSE_DIR, <dir>/<name>.txt, and FULL_TEXTS receives the names, for a
# package that must carry the texts itself.
function(sorvane_copyright)
  cmake_parse_arguments(C "" "OUTPUT;LICENSE_DIR;FULL_TEXTS" "PIECES" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/packaging/copyright)
  set(read ${dir}/header.dep5)
  file(READ ${dir}/header.dep5 text)

  set(pieces "")
  foreach(piece IN LISTS C_PIECES)
    list(APPEND read ${dir}/piece-${piece}.dep5)
    file(READ ${dir}/piece-${piece}.dep5 paragraphs)
    string(APPEND pieces "\n${paragraphs}")
  endforeach()
  string(APPEND text "${pieces}")

  # A License field followed by an indented line holds its own text.
  string(REGEX MATCHALL "License: [^\n]*\n ?" fields "${pieces}")
  set(licenses "")
  foreach(field IN LISTS fields)
    if(field MATCHES "\n $")
      continue()
    endif()
    string(REGEX REPLACE "^License: ([^\n]*)\n$" "\\1" expression "${field}")
    string(REGEX REPLACE " (or|and) " ";" names "${expression}")
    list(APPEND licenses ${names})
  endforeach()
  list(REMOVE_DUPLICATES licenses)
  foreach(name IN LISTS licenses)
    string(REPLACE " " "-" file_name "${name}")
    set(license_file ${dir}/license-${file_name}.dep5)
    if(NOT EXISTS ${license_file})
      message(FATAL_ERROR "The licence ${name} has no paragraph: ${license_file}")
    endif()
    list(APPEND read ${license_file})
    file(READ ${license_file} paragraph)
    if(NOT paragraph MATCHES "^License: [^\n]*\n [^\n]")
      message(FATAL_ERROR "The licence paragraph ${license_file} holds no text")
    endif()
    string(APPEND text "\n${paragraph}")
  endforeach()

  string(REGEX MATCHALL "@FILE:[A-Za-z0-9.+-]+@" references "${text}")
  string(REGEX REPLACE "@FILE:([A-Za-z0-9.+-]+)@" "\\1" full_texts "${references}")
  list(REMOVE_DUPLICATES full_texts)
  if(C_LICENSE_DIR)
    string(REGEX REPLACE "@FILE:([A-Za-z0-9.+-]+)@" "${C_LICENSE_DIR}/\\1.txt" text "${text}")
  else()
    string(REGEX REPLACE "@FILE:([A-Za-z0-9.+-]+)@" "/usr/share/common-licenses/\\1" text "${text}")
  endif()
  if(C_FULL_TEXTS)
    set(${C_FULL_TEXTS} ${full_texts} PARENT_SCOPE)
  endif()

  # Written only when it changes, so that nothing is packed again for nothing.
  set(written "")
  if(EXISTS ${C_OUTPUT})
    file(READ ${C_OUTPUT} written)
  endif()
  if(NOT written STREQUAL text)
    file(WRITE ${C_OUTPUT} "${text}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${read})
endfunction()
