# The icon at every size the desktop asks for, rendered from the one SVG at build time: PNGs
# for the hicolor theme and, embedded in a header, the window's icon set.
set(TARNWICK_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/icons/tarnwick-toolkit.svg)
set(TARNWICK_ICON_SIZES 16 24 32 48 64 128 256)
set(TARNWICK_ICON_ROOT ${CMAKE_BINARY_DIR}/icons)
find_program(TARNWICK_RSVG rsvg-convert REQUIRED)

set(TARNWICK_ICON_PNGS)
foreach(size IN LISTS TARNWICK_ICON_SIZES)
  set(png ${TARNWICK_ICON_ROOT}/${size}x${size}/apps/tarnwick-toolkit.png)
  add_custom_command(OUTPUT ${png}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNWICK_ICON_ROOT}/${size}x${size}/apps
                     COMMAND ${TARNWICK_RSVG} -w ${size} -h ${size} -o ${png} ${TARNWICK_ICON_SVG}
                     DEPENDS ${TARNWICK_ICON_SVG}
                     COMMENT "Rendering the ${size}x${size} icon")
  list(APPEND TARNWICK_ICON_PNGS ${png})
endforeach()

set(TARNWICK_ICON_HEADER ${CMAKE_BINARY_DIR}/generated/app_icon_data.h)
string(REPLACE ";" "|" pngs "${TARNWICK_ICON_PNGS}")
add_custom_command(OUTPUT ${TARNWICK_ICON_HEADER}
                   COMMAND ${CMAKE_COMMAND} -DOUTPUT=${TARNWICK_ICON_HEADER} -DPNGS=${pngs}
                           -P ${CMAKE_CURRENT_LIST_DIR}/EmbedIcons.cmake
                   DEPENDS ${TARNWICK_ICON_PNGS} ${CMAKE_CURRENT_LIST_DIR}/EmbedIcons.cmake
                   COMMENT "Embedding the icon set" VERBATIM)
add_custom_target(tarnwick_icons DEPENDS ${TARNWICK_ICON_PNGS} ${TARNWICK_ICON_HEADER})
add_dependencies(tarnwick_gui tarnwick_icons)
target_include_directories(tarnwick_gui PRIVATE ${CMAKE_BINARY_DIR}/generated)
