# What the desktops and software centres read about the game, made and
# installed with it: the desktop entry, the AppStream metadata (its releases
# taken from debian/changelog at build time) and the icon, an SVG drawn in
# tools/packaging/corrivane.svg and rendered by rsvg-convert, like every
# picture of the game, at each size of the hicolor theme that the desktops
# look up before scaling one.
set(CORRIVANE_APP_ID invalid.corrivane.corrivane)
set(CORRIVANE_ICON_SIZES 16 32 48 64 128 256 512)
set(packaging ${CMAKE_SOURCE_DIR}/tools/packaging)
set(icon_svg ${packaging}/corrivane.svg)
set(icon_theme ${CMAKE_BINARY_DIR}/icons/hicolor)

set(desktop_outputs "")
foreach(size ${CORRIVANE_ICON_SIZES})
  set(png ${icon_theme}/${size}x${size}/apps/corrivane.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_theme}/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -f png -o ${png} ${icon_svg}
    DEPENDS ${icon_svg}
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  list(APPEND desktop_outputs ${png})
endforeach()

set(metainfo ${CMAKE_BINARY_DIR}/${CORRIVANE_APP_ID}.metainfo.xml)
add_custom_command(
  OUTPUT ${metainfo}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${packaging}/${CORRIVANE_APP_ID}.metainfo.xml.in
          -DCHANGELOG=${CMAKE_SOURCE_DIR}/debian/changelog -DOUTPUT=${metainfo}
          -P ${packaging}/metainfo_releases.cmake
  DEPENDS ${packaging}/${CORRIVANE_APP_ID}.metainfo.xml.in ${CMAKE_SOURCE_DIR}/debian/changelog
          ${packaging}/metainfo_releases.cmake
  COMMENT "Writing the AppStream metadata"
  VERBATIM)
list(APPEND desktop_outputs ${metainfo})
add_custom_target(corrivane_desktop_files ALL DEPENDS ${desktop_outputs})

install(FILES ${packaging}/${CORRIVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
