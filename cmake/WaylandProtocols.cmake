# The Wayland client protocols: wayland-scanner and libwayland-client found
# once for the whole tree, and one function that makes a static library of
# the client code generated from protocol XML files.
#
#   prismara_wayland_protocols(<target> <name> <xml> [<name> <xml> ...])
#
# For each pair the library holds <name>-protocol.c and offers
# <name>-client-protocol.h (include it by that name); it links
# wayland-client publicly, so its users need nothing more. The XML of the
# stable, staging and unstable protocols lies below
# ${PRISMARA_WAYLAND_PROTOCOLS_DIR} (package wayland-protocols).
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(PRISMARA_WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_get_variable(PRISMARA_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT PRISMARA_WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "wayland-protocols is needed (package wayland-protocols)")
endif()

function(prismara_wayland_protocols target)
  set(_pairs ${ARGN})
  list(LENGTH _pairs _count)
  math(EXPR _odd "${_count} % 2")
  if(_count EQUAL 0 OR _odd)
    message(FATAL_ERROR "prismara_wayland_protocols(${target}): give pairs of a name and its XML file")
  endif()
  set(_generated ${CMAKE_CURRENT_BINARY_DIR}/${target})
  file(MAKE_DIRECTORY ${_generated})
  set(_sources)
  while(_pairs)
    list(POP_FRONT _pairs _name _xml)
    add_custom_command(OUTPUT ${_generated}/${_name}-client-protocol.h ${_generated}/${_name}-protocol.c
      COMMAND ${WAYLAND_SCANNER} client-header ${_xml} ${_generated}/${_name}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${_xml} ${_generated}/${_name}-protocol.c
      DEPENDS ${_xml}
      VERBATIM)
    list(APPEND _sources ${_generated}/${_name}-client-protocol.h ${_generated}/${_name}-protocol.c)
  endwhile()
  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC ${_generated})
  target_link_libraries(${target} PUBLIC PkgConfig::PRISMARA_WAYLAND_CLIENT)
  # Position-independent whatever the compiler's default, as a package build
  # makes everything (packaging/DebianFlags.cmake).
  # Plain C: nothing for moc, even in a folder that turns it on.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
endfunction()
