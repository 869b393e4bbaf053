# The Debian package: `cmake --build BUILD --target package` makes
# prismara_<version>_amd64.deb from everything the install() rules declare,
# under /usr as a distribution's package would be. Its Depends are the shared
# libraries dpkg-shlibdeps finds plus what is loaded at run time only.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME prismara)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Prismara developers")
set(CPACK_PACKAGE_CONTACT "${PRISMARA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${PRISMARA_PACKAGE_PREFIX})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "kaleidoscope screen saver for Linux desktops")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A small window slides over a source picture (drawn at random, one file, or a\n"
  "folder); the part under it is turned through a fixed pixel map into a\n"
  "mirror-symmetric tile that repeats over the whole screen, optionally pulsing\n"
  "in brightness, with background music. It runs full screen on its own, as the\n"
  "hack of xscreensaver, xsecurelock or mate-screensaver (prismara-saver), or as\n"
  "a preview in another window. Its texts are Japanese.\n"
  "\n"
  "prismara-render makes the saver's frames and tiles without a display.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PRISMARA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the linked libraries: the Japanese font every label is drawn in, Qt's
# X11 platform plug-in (libqt6gui6 only recommends it, and nothing opens a
# window without it), the GStreamer plug-ins the music plays through, and
# Qt's own Japanese translations of its standard dialogs and buttons.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-ipafont-gothic, qt6-qpa-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, qt6-translations-l10n")
# Recommended, so that apt installs them unless told not to: the music
# dialog offers WMA and MIDI beside MP3 and WAV, and GStreamer plays WMA only
# with the ugly plug-ins (the ASF container) and libav (the decoder), MIDI
# only with the bad plug-ins and a General MIDI soundfont; xdg-open is how
# the Help button opens its HTML file outside a full desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "qt6-wayland, xdg-utils, gstreamer1.0-plugins-ugly, gstreamer1.0-libav, gstreamer1.0-plugins-bad, timgm6mb-soundfont | fluid-soundfont-gm")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | xsecurelock | mate-screensaver")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The idle watcher's autostart entry lies in /etc: a user's edit survives
# an upgrade.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A reproducible package: CPack stamps its archives and the files it stages
# with the time of the build, so the finished package is made again by
# dpkg-deb from its own contents, every file dated SOURCE_DATE_EPOCH
# (packaging/CMakeLists.txt), the members in a fixed order.
set(CPACK_PRISMARA_SOURCE_DATE_EPOCH ${PRISMARA_SOURCE_DATE_EPOCH})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/Reproducible.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/Strip.cmake)

include(CPack)
