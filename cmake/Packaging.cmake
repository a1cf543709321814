# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages, built by `cpack -G DEB` in the build folder (CI:
# scripts/check-package.sh) from the install rules, one per install component:
# - litharvest_<version>_amd64.deb (component "program"): the program, the
#   command-line tool, their manual pages, the desktop entry, the metainfo and
#   the icons;
# - litharvest-portal_<version>_amd64.deb (component "portal"): the sample
#   portal and its manual page, for trying the program out and for testing;
#   litharvest suggests it.
# Library dependencies are computed by dpkg-shlibdeps for each package;
# LITHARVEST_RUNTIME_DEPENDS adds what the programs load at run time without
# linking it.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program portal)
set(CPACK_PACKAGE_NAME litharvest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "litharvest developers")
set(CPACK_PACKAGE_CONTACT "litharvest developers <maintainers@litharvest.invalid>")
# Each package's description is its own: the first line is its summary
# (CPack would put a common CPACK_PACKAGE_DESCRIPTION_SUMMARY in front of
# both, so none is set).
set(LITHARVEST_SUMMARY "harvest an academic literature portal and download its documents")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description under the summary; CPack indents it for the control file.
set(CPACK_PACKAGE_DESCRIPTION "文献采集下载器 (litharvest) is a desktop program for readers of an online
academic literature portal. You search the portal in an embedded browser and
harvest its result pages into an analysis list of titles and download
addresses; the download manager fetches the documents one at a time or in up
to six parallel slots, names each file after its title, recognises the real
file type from its bytes and retries failures. The interface is in
Simplified Chinese.

The package also holds litharvest-cli, the same harvesting and downloads
without a window, for scripts.")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME litharvest)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${LITHARVEST_SUMMARY}
${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS litharvest-portal)
set(CPACK_DEBIAN_PORTAL_PACKAGE_NAME litharvest-portal)
set(CPACK_DEBIAN_PORTAL_DESCRIPTION "sample literature portal for trying out and testing litharvest
litharvest-portal serves, on the local machine, a small academic literature
portal in the manner litharvest expects: a home page, searches with result
pages, sign-in, and documents in the formats the program recognises, with
switches for slow, broken and throttled answers. It is there to try the
program against without a real portal, and for testing it.")

# Loaded at run time, so dpkg-shlibdeps cannot see them (the browser's helper
# process QtWebEngineProcess comes with the shlibs of Qt WebEngine itself):
# - fonts-noto-cjk: the Chinese interface and pages need a CJK font;
# - libqt6sql6-sqlite: the SQLite driver the store of fetched documents opens;
# - libqt6webengine6-data: the browser's resources and locales;
# - qt6-qpa-plugins: the X11 (xcb) platform plugin the windows run on;
# - libqt6svg6: the SVG image and icon plugins for the program's icon;
# - gstreamer1.0-plugins-base: the elements Qt Multimedia's GStreamer backend
#   (in libqt6multimedia6) plays the sounds with;
# - qt6-translations-l10n: Qt's own buttons and dialogs in Chinese;
# - citation-style-language-styles and -locales: the GB/T 7714 style and the
#   zh-CN and en-US locales the reference list is rendered with.
set(LITHARVEST_RUNTIME_DEPENDS
  "fonts-noto-cjk, libqt6sql6-sqlite, citation-style-language-styles, citation-style-language-locales")
if(LITHARVEST_GUI)
  string(APPEND LITHARVEST_RUNTIME_DEPENDS
    ", libqt6webengine6-data, qt6-qpa-plugins, libqt6svg6, gstreamer1.0-plugins-base, qt6-translations-l10n")
  # Sound through PulseAudio or PipeWire, and Wayland sessions without XWayland.
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "gstreamer1.0-pulseaudio, qt6-wayland")
endif()
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "${LITHARVEST_RUNTIME_DEPENDS}")

# Only the install rules of the programs and packaging/ go into the package.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
