# Run by CPack on the staged files before it makes the package
# (CPACK_PRE_BUILD_SCRIPTS), after its own strip: the compiler's
# identification in .comment and the .note section go too, as dh_strip takes
# them from every Debian package's programs and libraries.
find_program(_strip strip REQUIRED)
find_program(_file file REQUIRED)
file(GLOB_RECURSE _files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(_path IN LISTS _files)
  if(IS_SYMLINK "${_path}")
    continue()
  endif()
  execute_process(COMMAND ${_file} -b "${_path}" OUTPUT_VARIABLE _kind)
  if(_kind MATCHES "^ELF .*(executable|shared object)")
    execute_process(COMMAND ${_strip} --remove-section=.comment --remove-section=.note "${_path}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
