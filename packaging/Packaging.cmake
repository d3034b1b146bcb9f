# Install rules and the Debian package: the two programs, the desktop entry and the icon.
include(GNUInstallDirs)

install(TARGETS tarnwick-toolkit tarnwick-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tarnwick-toolkit.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The window's icon, as a PNG made from its XPM at build time (the XPM itself without Python).
set(TARNWICK_ICON_XPM ${CMAKE_SOURCE_DIR}/app/sample.xpm)
set(TARNWICK_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
if(EXISTS ${TARNWICK_ICON_XPM})
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    set(TARNWICK_ICON_PNG ${CMAKE_BINARY_DIR}/tarnwick-toolkit.png)
    add_custom_command(OUTPUT ${TARNWICK_ICON_PNG}
                       COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/xpm_to_png.py
                               ${TARNWICK_ICON_XPM} ${TARNWICK_ICON_PNG}
                       DEPENDS ${TARNWICK_ICON_XPM} ${CMAKE_CURRENT_LIST_DIR}/xpm_to_png.py
                       COMMENT "Making the icon PNG")
    add_custom_target(tarnwick_icon ALL DEPENDS ${TARNWICK_ICON_PNG})
    install(FILES ${TARNWICK_ICON_PNG} DESTINATION ${TARNWICK_ICON_DIR})
  else()
    install(FILES ${TARNWICK_ICON_XPM} DESTINATION ${TARNWICK_ICON_DIR}
            RENAME tarnwick-toolkit.xpm)
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick-toolkit)
set(CPACK_PACKAGE_VENDOR "Tarnwick")
set(CPACK_PACKAGE_CONTACT "Tarnwick Developers <dev@tarnwick.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Finds the network gateways on the local network and changes their network settings")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Tarnwick Toolkit lists the gateways that announce themselves on UDP port 8015, shows\n"
       "their settings and broadcasts new interface addresses to them. tarnwick-cli decodes,\n"
       "listens, simulates gateways and sends commands from scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
find_program(TARNWICK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARNWICK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libwxgtk3.2-1, libwxbase3.2-1, libstdc++6, libgcc-s1, libc6")
endif()
include(CPack)
