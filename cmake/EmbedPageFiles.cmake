# Writes OUTPUT, a C++ source that holds each of FILES (a ;-list of paths)
# as bytes, for sim::pageFiles(): the simulator serves its web page from
# its own binary, with nothing beside it to install or find.
#   cmake -DOUTPUT=page_files.cpp -DFILES="a.html;b.css" -P EmbedPageFiles.cmake
if(NOT OUTPUT OR NOT FILES)
  message(FATAL_ERROR "EmbedPageFiles: OUTPUT and FILES are required")
endif()

set(_types_html "text/html; charset=utf-8")
set(_types_css "text/css; charset=utf-8")
set(_types_js "text/javascript; charset=utf-8")
set(_types_svg "image/svg+xml")

set(_arrays "")
set(_entries "")
set(_index 0)
foreach(_file IN LISTS FILES)
  get_filename_component(_name ${_file} NAME)
  get_filename_component(_extension ${_file} LAST_EXT)
  string(SUBSTRING "${_extension}" 1 -1 _extension)
  if(NOT DEFINED _types_${_extension})
    message(FATAL_ERROR "EmbedPageFiles: no content type for ${_name}")
  endif()
  file(READ ${_file} _hex HEX)
  string(LENGTH "${_hex}" _digits)
  math(EXPR _size "${_digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
  string(APPEND _arrays "const char kFile${_index}[] = {${_bytes}'\\0'};\n")
  string(APPEND _entries "    {\"${_name}\", \"${_types_${_extension}}\", std::string_view(kFile${_index}, ${_size})},\n")
  math(EXPR _index "${_index} + 1")
endforeach()

set(_text "// Written by cmake/EmbedPageFiles.cmake from src/sim/ui/; do not edit.
#include \"sim/page_files.h\"

namespace sim {
namespace {

${_arrays}
const PageFile kFiles[] = {
${_entries}};

}  // namespace

std::span<const PageFile> pageFiles() { return kFiles; }

}  // namespace sim
")
# Rewritten only when it changes, so that an unchanged page rebuilds nothing.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${_text}" @ONLY)
