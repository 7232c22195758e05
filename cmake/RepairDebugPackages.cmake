# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS in
# Packaging.cmake). CPack 3.25 writes the md5sums of a -dbgsym package with
# the absolute paths of its staging directory, which name no file of the
# package, and gives the package no /usr/share/doc entry. Each .ddeb is
# unpacked and packed again with the sums of its own files, its debug
# files not executable and, as Debian's debug packages have,
# /usr/share/doc/<name> as a link to the directory of the package whose
# symbols it holds (on which it depends with its exact version).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.ddeb$")
    continue()
  endif()
  set(root ${package}.unpacked)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${root} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --field ${package} Package
    OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "-dbgsym$" "" owner "${name}")

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/usr/*)
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    # Debug files are data, not programs.
    file(CHMOD ${root}/${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 ${root}/${file} sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE ${root}/DEBIAN/md5sums "${sums}")

  if(NOT EXISTS ${root}/usr/share/doc/${name})
    file(MAKE_DIRECTORY ${root}/usr/share/doc)
    file(CREATE_LINK ${owner} ${root}/usr/share/doc/${name} SYMBOLIC)
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${root} ${package}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${root})
endforeach()
