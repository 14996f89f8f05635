# Installing as a Linux app: the app folder in a private place, a launcher on PATH, and the
# desktop entry, icons, AppStream metainfo and D-Bus service where the desktop looks for them.
# Version, build number and channel are the ones Info.json gets (project VERSION,
# NURISOL_BUILD_NUMBER, NURISOL_CHANNEL, set in CMakeLists.txt).
include(GNUInstallDirs)

if(NOT NURISOL_BUILD_APP)
  return()
endif()

set(NURISOL_APP_ID "kr.nurisol.Desktop")
# Below the prefix, without GNUInstallDirs' multiarch library folder: /usr/lib/nurisol/.
set(NURISOL_PRIVATE_DIR "lib/nurisol/누리솔.app")
set(NURISOL_LAUNCHER "${CMAKE_INSTALL_FULL_BINDIR}/nurisol")
# The release date in the metainfo honours SOURCE_DATE_EPOCH, for reproducible packages.
string(TIMESTAMP NURISOL_RELEASE_DATE "%Y-%m-%d" UTC)

set(NURISOL_DESKTOP_DIR "${CMAKE_BINARY_DIR}/desktop")
configure_file(data/${NURISOL_APP_ID}.metainfo.xml.in
               "${NURISOL_DESKTOP_DIR}/${NURISOL_APP_ID}.metainfo.xml" @ONLY)
configure_file(data/${NURISOL_APP_ID}.service.in "${NURISOL_DESKTOP_DIR}/${NURISOL_APP_ID}.service"
               @ONLY)

# PNG icons rendered from the one SVG; the scalable and symbolic ones are installed as they are.
set(NURISOL_ICON_SIZES 16 24 32 48 64 128 256 512)
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  if(NURISOL_CHANNEL STREQUAL "package")
    message(FATAL_ERROR "rsvg-convert (librsvg2-bin) renders the icons: bash tools/setup")
  endif()
  message(WARNING "rsvg-convert not found (bash tools/setup): no PNG icons are installed")
  set(NURISOL_ICON_SIZES)
endif()
set(icon_svg "${CMAKE_SOURCE_DIR}/data/${NURISOL_APP_ID}.svg")
set(icon_pngs)
foreach(size IN LISTS NURISOL_ICON_SIZES)
  set(png "${NURISOL_DESKTOP_DIR}/icons/${size}x${size}/${NURISOL_APP_ID}.png")
  add_custom_command(
    OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${NURISOL_DESKTOP_DIR}/icons/${size}x${size}"
    COMMAND "${RSVG_CONVERT}" --width=${size} --height=${size} --keep-aspect-ratio
            --output "${png}" "${icon_svg}"
    DEPENDS "${icon_svg}"
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  list(APPEND icon_pngs "${png}")
  install(FILES "${png}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
add_custom_target(nurisol_icons ALL DEPENDS ${icon_pngs})

install(TARGETS nurisol nurisol_main RUNTIME DESTINATION "${NURISOL_PRIVATE_DIR}")
install(FILES "${NURISOL_APP_DIR}/Info.json" "${icon_svg}" DESTINATION "${NURISOL_PRIVATE_DIR}")
# The launcher on PATH is a relative link into the app folder: the app finds its folder through
# /proc/self/exe, which names the link's target.
file(RELATIVE_PATH launcher_target "/${CMAKE_INSTALL_BINDIR}" "/${NURISOL_PRIVATE_DIR}/nurisol")
install(CODE "
  set(launcher \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/nurisol\")
  set(link \"\$ENV{DESTDIR}\${launcher}\")
  message(STATUS \"Installing: \${link} -> ${launcher_target}\")
  get_filename_component(bindir \"\${link}\" DIRECTORY)
  file(MAKE_DIRECTORY \"\${bindir}\")
  file(CREATE_LINK \"${launcher_target}\" \"\${link}\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${launcher}\")
")

# The manual page, written from the option table --help shows; compressed as Debian wants it.
add_executable(nurisol_manual_page app/write_manual_page.cpp)
target_link_libraries(nurisol_manual_page PRIVATE nurisol_logic)
target_compile_options(nurisol_manual_page PRIVATE ${NURISOL_WARNINGS})
set(manual_page "${NURISOL_DESKTOP_DIR}/nurisol.1")
add_custom_command(
  OUTPUT "${manual_page}.gz"
  COMMAND nurisol_manual_page "${PROJECT_VERSION}" "${NURISOL_RELEASE_DATE}" "${manual_page}"
  COMMAND gzip -9nf "${manual_page}"
  DEPENDS nurisol_manual_page
  COMMENT "Writing the manual page nurisol(1)"
  VERBATIM)
add_custom_target(nurisol_manual ALL DEPENDS "${manual_page}.gz")
install(FILES "${manual_page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

install(FILES data/${NURISOL_APP_ID}.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${icon_svg}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES data/${NURISOL_APP_ID}-symbolic.svg
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps")
install(FILES "${NURISOL_DESKTOP_DIR}/${NURISOL_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${NURISOL_DESKTOP_DIR}/${NURISOL_APP_ID}.service"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/dbus-1/services")
