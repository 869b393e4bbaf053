# The package build takes Debian's own compiler and linker flags from
# dpkg-buildflags, as a Debian package's rules would: the stack protector,
# _FORTIFY_SOURCE, format checks, and a read-only relocation table bound at
# start (relro, now). The programs decode pictures the user picks, so they
# get what every other Debian program gets. Included before any target, so
# that every folder's targets see the flags.
#
# PRISMARA_DEBIAN_FLAGS: ON where dpkg-buildflags is found and the build is a
# Release build (the package's), OFF elsewhere; a debug or sanitizer build
# keeps its own flags. DEB_BUILD_MAINT_OPTIONS from the environment goes to
# dpkg-buildflags; by default hardening=+all, which adds bindnow (-z now).
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
set(_default OFF)
if(DPKG_BUILDFLAGS AND CMAKE_BUILD_TYPE STREQUAL "Release")
  set(_default ON)
endif()
option(PRISMARA_DEBIAN_FLAGS "Build with Debian's flags from dpkg-buildflags (default: Release builds)" ${_default})
if(NOT PRISMARA_DEBIAN_FLAGS)
  return()
endif()
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "PRISMARA_DEBIAN_FLAGS=ON needs dpkg-buildflags (package dpkg-dev)")
endif()

if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
else()
  set(_options "hardening=+all")
endif()
function(_prismara_buildflag name out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${_options}"
                          ${DPKG_BUILDFLAGS} --get ${name}
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE _value OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed")
  endif()
  set(${out} "${_value}" PARENT_SCOPE)
endfunction()
_prismara_buildflag(CPPFLAGS _cppflags)
_prismara_buildflag(CFLAGS _cflags)
_prismara_buildflag(CXXFLAGS _cxxflags)
_prismara_buildflag(LDFLAGS _ldflags)

# dpkg-buildflags maps the folder it runs in (the sources) to "."; the build
# tree holds generated sources too (moc, the configured files), mapped alike,
# so that two builds of one commit in different folders give the same bytes.
set(_map "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
set(CMAKE_C_FLAGS "${CMAKE_C_FLAGS} ${_cppflags} ${_cflags} ${_map}")
set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} ${_cppflags} ${_cxxflags} ${_map}")
# The optimisation level is dpkg-buildflags' alone (-O2, or -O0 under
# DEB_BUILD_OPTIONS=noopt): CMake's Release flags come after these on the
# compile line and their -O3 would win. Measured with bench/FrameBench
# (NextFrame at 1920x1080 and ChangeBrightness), -O3 is no faster than -O2
# anywhere: within a few per cent either way, so nothing keeps it.
set(CMAKE_C_FLAGS_RELEASE "-DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-DNDEBUG")
foreach(_kind EXE SHARED MODULE)
  set(CMAKE_${_kind}_LINKER_FLAGS "${CMAKE_${_kind}_LINKER_FLAGS} ${_ldflags}")
endforeach()
# Position-independent executables, whatever the compiler's default.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
message(STATUS "Prismara builds with Debian's flags (dpkg-buildflags, DEB_BUILD_MAINT_OPTIONS=${_options})")
