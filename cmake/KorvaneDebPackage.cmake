# The Debian package. In a tree configured with -DKORVANE_PACKAGED=ON and
# -DKORVANE_BUILD_TESTS=OFF, `cpack -G DEB` (or the "package" target) makes
# korvane_<version>_<arch>.deb: the executable, its desktop entry, icons and
# AppStream metainfo. Other trees get no install rules at all.
if(NOT KORVANE_PACKAGED)
  return()
endif()
if(KORVANE_BUILD_TESTS)
  message(FATAL_ERROR "A packaged build carries no tests or development tools: configure it with -DKORVANE_BUILD_TESTS=OFF")
endif()

set(KORVANE_PACKAGE_MAINTAINER "Korvane <support@korvane.net>" CACHE STRING "Maintainer of the Debian package")
# AppStream wants screenshots as http(s) addresses; these are docs/screenshots/
# of the published repository.
set(KORVANE_SCREENSHOTS_URL "https://raw.githubusercontent.com/${KORVANE_RELEASE_REPO}/main/docs/screenshots"
  CACHE STRING "Address of the folder that holds the metainfo's screenshots")

find_program(KORVANE_RSVG_CONVERT rsvg-convert REQUIRED)

# Everything the package holds is in this one component, so no other install
# rule (a test tool's, a library's) can slip into it.
set(component korvane)
install(TARGETS korvane RUNTIME DESTINATION bin COMPONENT ${component})

# Said in the package description (one line a list item) and the metainfo.
if(KORVANE_EMBED_ENGINE)
  set(engine_note_lines
    "The sing-box engine is built into the program, which writes it to the"
    "user cache directory when no sing-box is on the search path.")
else()
  set(engine_note_lines
    "The sing-box engine is not included: install sing-box so that it is on"
    "the search path (PATH). Without it, connecting fails with the message"
    "'sing-box not found'.")
endif()
list(JOIN engine_note_lines " " KORVANE_ENGINE_NOTE)
list(JOIN engine_note_lines "\n" engine_note_text)
# SOURCE_DATE_EPOCH, when set, makes the date reproducible.
string(TIMESTAMP KORVANE_RELEASE_DATE "%Y-%m-%d" UTC)

set(packaging_src ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
configure_file(${packaging_src}/app.desktop.in ${packaging_out}/${KORVANE_APP_ID}.desktop @ONLY)
configure_file(${packaging_src}/app.metainfo.xml.in ${packaging_out}/${KORVANE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${packaging_out}/${KORVANE_APP_ID}.desktop DESTINATION share/applications COMPONENT ${component})
install(FILES ${packaging_out}/${KORVANE_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT ${component})

# The icon theme's sizes, rendered from the application icon's source.
set(app_svg ${PROJECT_SOURCE_DIR}/src/assets/src/app.svg)
set(icon_pngs "")
foreach(size 16 22 24 32 48 64 128 256)
  set(dir ${packaging_out}/icons/${size}x${size})
  set(png ${dir}/${KORVANE_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${KORVANE_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${app_svg}
    DEPENDS ${app_svg}
    COMMENT "Rendering the ${size} px application icon"
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT ${component})
endforeach()
add_custom_target(korvane_icons ALL DEPENDS ${icon_pngs})
install(FILES ${app_svg} DESTINATION share/icons/hicolor/scalable/apps RENAME ${KORVANE_APP_ID}.svg
  COMPONENT ${component})

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${component};/")
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${KORVANE_VERSION})
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_HOMEPAGE_URL ${KORVANE_WEBSITE_URL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VPN client for Korvane subscriptions")
set(CPACK_PACKAGE_DESCRIPTION "\
Korvane signs in to your Korvane account, lists the servers of your
subscription and connects with one button: in proxy mode (the desktop's
proxy settings), TUN mode (the whole system) or App VPN mode (chosen
programs only). It writes configurations for the sing-box proxy engine,
supervises it and lives in the system tray.

${engine_note_text}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no shared-library dependency brings: the plugins Qt loads at run time
# for Wayland sessions and for SVG images and icons (the X11 platform plugin
# comes with libqt6gui6).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland, libqt6svg6")
# Programs the client runs when they are there: Qt's own translations, the
# GNOME proxy settings tool, desktop notifications and a privilege tool for
# the tunnel modes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, libglib2.0-bin, libnotify-bin, pkexec | sudo | opendoas")
include(CPack)
