# Install rules and the Debian package: the three programs, the desktop entry, the icon in
# every size menus ask for, the web view's systemd unit, and the demo folder as shared data (a
# per-user work folder starts from its reference and failure texts).
include(GNUInstallDirs)
# Packaging needs the programs and the icon, not the whole suite: scripts/package.sh builds
# those, and neither the install nor the package step waits for everything else.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
  # Windows: kvarnik.exe is a window program (no console behind it) with the program's icon, made
  # from the same drawing by the build machine's ImageMagick. The install tree keeps the Linux
  # layout, bin\ and share\kvarnik\demo, by which the installed program finds its shared data and
  # knows it was installed; scripts/windows.sh packs it with the DLLs into the zip and the installer.
  set_target_properties(kvarnik PROPERTIES WIN32_EXECUTABLE ON)
  find_program(KV_CONVERT NAMES convert REQUIRED)
  set(KV_ICO ${CMAKE_BINARY_DIR}/kvarnik.ico)
  add_custom_command(OUTPUT ${KV_ICO}
    COMMAND ${KV_CONVERT} -background none ${CMAKE_SOURCE_DIR}/packaging/kvarnik.svg
            -define icon:auto-resize=256,64,48,32,24,16 ${KV_ICO}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/kvarnik.svg
    COMMENT "Making the Windows icon")
  file(WRITE ${CMAKE_BINARY_DIR}/kvarnik-icon.rc "IDI_ICON1 ICON \"${KV_ICO}\"\n")
  set_source_files_properties(${CMAKE_BINARY_DIR}/kvarnik-icon.rc PROPERTIES OBJECT_DEPENDS ${KV_ICO})
  target_sources(kvarnik PRIVATE ${CMAKE_BINARY_DIR}/kvarnik-icon.rc)
  install(TARGETS kvarnik kvarnik-cli kvarnik-sim RUNTIME DESTINATION bin)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/demo/ DESTINATION share/kvarnik/demo)
  install(FILES ${KV_ICO} DESTINATION share/kvarnik)
  return()
endif()

set(KV_ICON_SIZES 16 22 24 32 48 64 128 256)
add_executable(render_icon packaging/render_icon.cpp)
target_link_libraries(render_icon PRIVATE Qt6::Gui)
set(KV_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(KV_ICON_PNGS)
foreach(size ${KV_ICON_SIZES})
  list(APPEND KV_ICON_PNGS ${KV_ICON_DIR}/${size}x${size}/apps/kvarnik.png)
endforeach()
add_custom_command(OUTPUT ${KV_ICON_PNGS}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:render_icon> ${CMAKE_SOURCE_DIR}/packaging/kvarnik.svg ${KV_ICON_DIR} ${KV_ICON_SIZES}
  DEPENDS render_icon ${CMAKE_SOURCE_DIR}/packaging/kvarnik.svg
  COMMENT "Rendering the icon")
add_custom_target(kv_icons ALL DEPENDS ${KV_ICON_PNGS})

install(TARGETS kvarnik kvarnik-cli kvarnik-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kvarnik/demo)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kvarnik.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kvarnik.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${KV_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
# The web view as a system service, shipped for the administrator to enable: the package
# enables and starts nothing (no maintainer scripts).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kvarnik-web.service DESTINATION lib/systemd/system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvarnik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kvarnik")
set(CPACK_PACKAGE_CONTACT "Kvarnik developers <kvarnik@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Operator workstation for ZENTAR heat and energy metering controllers")
set(CPACK_PACKAGE_DESCRIPTION
  "Reads parameters, archives and failures of ZENTAR controllers over serial lines, modems, CAN and\nnetwork ports, shows them online and prints reports. Includes kvarnik-cli for scripts and\nkvarnik-sim, a simulated controller.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps; Qt's own translations (dialogs in
# Russian) and a font with Cyrillic for the offscreen reports are loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
