# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cmake --build build --target package` writes duoscope_VERSION_amd64.deb
# (CPack's DEB generator) holding what `cmake --install` installs, under /usr, with the
# dependencies dpkg-shlibdeps reads off the binaries.
set(DUOSCOPE_MAINTAINER "Duoscope developers <duoscope@users.noreply.invalid>")
# The copyright line of the programs' --version (platform/base/licence.h) names the same.
set(DUOSCOPE_COPYRIGHT "2026-2027 Duoscope developers")

# What Debian wants beside the programs in every package: the copyright and, for a package
# without a Debian revision, the upstream changelog in Debian's format.
include(GNUInstallDirs)
set(doc ${CMAKE_INSTALL_DATADIR}/doc/duoscope)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog DESTINATION ${doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duoscope)
set(CPACK_PACKAGE_VENDOR "Duoscope developers")
set(CPACK_PACKAGE_CONTACT "${DUOSCOPE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make and view stereo (3D) pictures")
# The long description as Debian shows it: lines of at most 79 characters with its indent.
set(CPACK_PACKAGE_DESCRIPTION
  "Duoscope makes anaglyphs for coloured glasses from a right-eye and a left-eye
picture, and shows the two eyes in turn for shutter glasses. It splits
side-by-side pictures into their eyes, combines pairs, crops both eyes at once
and shifts colour levels. It opens BMP, GIF, JPEG, PNG, TIFF and WebP pictures,
and a camera's MPO or a JPS or PNS file as both eyes.

duoscope-cli does the same from the command line, for scripts and folders of
pairs: anaglyphs by several methods, aligning the eyes of a hand-held pair,
stereo files and viewer layouts, with manual pages and bash completion.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME duoscope)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DUOSCOPE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libheif is opened when a HEIF file is first read, not linked, so dpkg-shlibdeps cannot see
# it; its decoders come with it as its own dependencies.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libheif1 (>= 1.15)")
# Debian's policy on modes and on compressed manual pages and changelogs, applied to the
# staged files, since `cmake --install` itself installs them as they are.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/compress_docs.cmake)
include(CPack)
