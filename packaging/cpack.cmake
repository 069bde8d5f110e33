# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in a build directory makes quoren_<version>_<arch>.deb
# from what `cmake --install` installs, under /usr.
set(CPACK_PACKAGE_NAME quoren)
set(CPACK_PACKAGE_VENDOR "the quoren developers")
set(CPACK_PACKAGE_CONTACT ${QUOREN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "320 x 200, 256-colour VGA palette-cycling demo")
set(CPACK_PACKAGE_DESCRIPTION
  "quoren paints two cosines in the colours of a 512-entry ramp palette and\n"
  "then moves the colours, not the pixels: the palette rotates once every two\n"
  "retraces of a 70 Hz VGA and the bands flow across the picture. The demo's\n"
  "code is written once for a PC with a VGA and runs unchanged on an exact\n"
  "emulated PC, in a terminal or a desktop window, or headless into a PNG or\n"
  "an animation. The same demo as a DOS program, QUOREN.COM, is included for\n"
  "DOSBox.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's text console reads Debian's console fonts. Video recordings load FFmpeg's
# libraries, which the program does not link: recommended, so that an ordinary install records
# video, while one without recommends leaves out their hundred and more libraries and still
# shows the demo and records PNG and GIF (a video then names the packages to install).
string(REPLACE ";" ", " ffmpeg_packages "${QUOREN_FFMPEG_PACKAGES}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "console-setup-linux, ${ffmpeg_packages}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS dosbox)

include(CPack)
