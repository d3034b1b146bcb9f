# Install rules and the Debian package: the two programs, their manual pages and bash
# completion, the desktop entry, the AppStream metadata, the icons and the package's
# copyright and changelog.
include(GNUInstallDirs)

install(TARGETS tarnwick-toolkit tarnwick-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tarnwick-toolkit.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/example.tarnwick.toolkit.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tarnwick-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tarnwick-cli)

# Letting announcements in through a host firewall: a ufw application profile (ufw reads only
# /etc, so the package marks it a configuration file) and a firewalld service.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/firewall/tarnwick-toolkit.ufw
        DESTINATION /etc/ufw/applications.d RENAME tarnwick-toolkit)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/firewall/tarnwick-toolkit.firewalld.xml
        DESTINATION lib/firewalld/services RENAME tarnwick-toolkit.xml)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/firewall/conffiles)

# Icons (rendered in Icons.cmake).
foreach(size IN LISTS TARNWICK_ICON_SIZES)
  install(FILES ${TARNWICK_ICON_ROOT}/${size}x${size}/apps/tarnwick-toolkit.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${TARNWICK_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages: scdoc sources made into roff, dated by the release (debian/changelog) and
# compressed as Debian wants them (no time stamp).
find_program(TARNWICK_SCDOC scdoc REQUIRED)
find_program(TARNWICK_GZIP gzip REQUIRED)
set(TARNWICK_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(TARNWICK_MAN_PAGES)
foreach(page tarnwick-toolkit tarnwick-cli)
  set(source ${CMAKE_SOURCE_DIR}/docs/man/${page}.1.scd)
  set(roff ${TARNWICK_MAN_DIR}/${page}.1)
  add_custom_command(OUTPUT ${roff} ${roff}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNWICK_MAN_DIR}
                     COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=1797811200
                             sh -c "\"$0\" <\"$1\" >\"$2\"" ${TARNWICK_SCDOC} ${source} ${roff}
                     COMMAND ${TARNWICK_GZIP} -9nkf ${roff}
                     DEPENDS ${source}
                     COMMENT "Making the manual page ${page}(1)" VERBATIM)
  list(APPEND TARNWICK_MAN_PAGES ${roff} ${roff}.gz)
  install(FILES ${roff}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(tarnwick_man ALL DEPENDS ${TARNWICK_MAN_PAGES})

# The package's own documents: the licence in Debian's machine-readable form and the
# changelog (a native package's, so changelog.gz).
set(TARNWICK_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${TARNWICK_CHANGELOG}
                   COMMAND sh -c "\"$0\" -9nc \"$1\" >\"$2\"" ${TARNWICK_GZIP}
                           ${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${TARNWICK_CHANGELOG}
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
                   COMMENT "Compressing the changelog" VERBATIM)
add_custom_target(tarnwick_changelog ALL DEPENDS ${TARNWICK_CHANGELOG})
set(TARNWICK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tarnwick-toolkit)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${TARNWICK_CHANGELOG}
        DESTINATION ${TARNWICK_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick-toolkit)
set(CPACK_PACKAGE_VENDOR "Tarnwick")
set(CPACK_PACKAGE_CONTACT "Tarnwick Developers <dev@tarnwick.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find network gateways and change their settings")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Tarnwick Toolkit lists the gateways that announce themselves on UDP port\n"
       "8015, shows their settings and broadcasts new interface addresses to them.\n"
       "tarnwick-cli decodes announcements, listens for them, simulates gateways\n"
       "and sends commands from scripts, waiting for the gateway to confirm them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_STRIP_FILES ON)
find_program(TARNWICK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARNWICK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libwxgtk3.2-1, libwxbase3.2-1, libstdc++6, libgcc-s1, libc6")
endif()
include(CPack)
