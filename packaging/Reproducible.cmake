# Run by CPack after it has made the package (CPACK_POST_BUILD_SCRIPTS): the
# package is unpacked and built again with dpkg-deb, with every file's time set
# to SOURCE_DATE_EPOCH. dpkg-deb sorts the members, owns them by root and
# dates the archive members by SOURCE_DATE_EPOCH, so one commit gives one
# package, byte for byte, wherever and whenever it is built.
set(_epoch "${CPACK_PRISMARA_SOURCE_DATE_EPOCH}")
if(NOT _epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no SOURCE_DATE_EPOCH for the package")
endif()
find_program(_dpkg_deb dpkg-deb REQUIRED)
find_program(_touch touch REQUIRED)
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  set(_tree "${CPACK_TOPLEVEL_DIRECTORY}/reproducible")
  file(REMOVE_RECURSE "${_tree}")
  execute_process(COMMAND ${_dpkg_deb} --raw-extract "${_deb}" "${_tree}" COMMAND_ERROR_IS_FATAL ANY)
  # Not even the folder's own time may differ.
  execute_process(COMMAND find "${_tree}" -exec ${_touch} -h -d "@${_epoch}" {} +
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${_deb}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "SOURCE_DATE_EPOCH=${_epoch}"
                          ${_dpkg_deb} --root-owner-group -Zxz --build "${_tree}" "${_deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${_tree}")
endforeach()
