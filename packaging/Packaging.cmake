# Install rules and the two Debian packages: tarnwick-cli (the command line, its manual
# page and bash completion; it needs only the C and C++ runtime) and tarnwick-toolkit (the
# window, its manual page, desktop entry, AppStream metadata and icons; it depends on
# tarnwick-cli). Each carries its copyright and changelog.
include(GNUInstallDirs)

# Installed programs lose the compiler's .comment section, as Debian's own packages do.
find_program(TARNWICK_OBJCOPY objcopy)
function(tarnwick_install_program target component)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  if(TARNWICK_OBJCOPY)
    install(CODE "execute_process(COMMAND ${TARNWICK_OBJCOPY} --remove-section=.comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${target}\")"
            COMPONENT ${component})
  endif()
endfunction()

tarnwick_install_program(tarnwick-cli cli)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tarnwick-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tarnwick-cli
        COMPONENT cli)
# What ships the command log to a syslog collector: an example for /etc/rsyslog.d/.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/examples/rsyslog-tarnwick.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnwick-cli/examples COMPONENT cli)

tarnwick_install_program(tarnwick-toolkit toolkit)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tarnwick-toolkit.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT toolkit)

# The AppStream metadata, its releases from the changelog. The project publishes no web
# pages, so by default it names none; give their addresses to name them.
set(TARNWICK_HOMEPAGE_URL "" CACHE STRING "The project's homepage, for the AppStream metadata")
set(TARNWICK_BUGTRACKER_URL "" CACHE STRING "The project's bug tracker, for the AppStream metadata")
set(TARNWICK_SCREENSHOT_URL "" CACHE STRING "Where docs/panel.png is published, for the AppStream metadata")
set(TARNWICK_METAINFO ${CMAKE_BINARY_DIR}/example.tarnwick.toolkit.metainfo.xml)
set(TARNWICK_METAINFO_IN ${CMAKE_CURRENT_LIST_DIR}/example.tarnwick.toolkit.metainfo.xml.in)
add_custom_command(OUTPUT ${TARNWICK_METAINFO}
                   COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${TARNWICK_METAINFO_IN}
                           -DCHANGELOG=${CMAKE_CURRENT_LIST_DIR}/debian/changelog
                           -DOUTPUT=${TARNWICK_METAINFO} -DHOMEPAGE=${TARNWICK_HOMEPAGE_URL}
                           -DBUGTRACKER=${TARNWICK_BUGTRACKER_URL}
                           -DSCREENSHOT=${TARNWICK_SCREENSHOT_URL}
                           -P ${CMAKE_CURRENT_LIST_DIR}/Metainfo.cmake
                   DEPENDS ${TARNWICK_METAINFO_IN} ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
                           ${CMAKE_CURRENT_LIST_DIR}/Metainfo.cmake
                   COMMENT "Making the AppStream metadata" VERBATIM)
add_custom_target(tarnwick_metainfo ALL DEPENDS ${TARNWICK_METAINFO})
install(FILES ${TARNWICK_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT toolkit)

# Letting announcements in through a host firewall: a ufw application profile (ufw reads only
# /etc, so the package marks it a configuration file) and a firewalld service.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/firewall/tarnwick-toolkit.ufw
        DESTINATION /etc/ufw/applications.d RENAME tarnwick-toolkit COMPONENT toolkit)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/firewall/tarnwick-toolkit.firewalld.xml
        DESTINATION lib/firewalld/services RENAME tarnwick-toolkit.xml COMPONENT toolkit)
set(CPACK_DEBIAN_TOOLKIT_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/firewall/conffiles)

# Icons (rendered in Icons.cmake).
foreach(size IN LISTS TARNWICK_ICON_SIZES)
  install(FILES ${TARNWICK_ICON_ROOT}/${size}x${size}/apps/tarnwick-toolkit.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT toolkit)
endforeach()
install(FILES ${TARNWICK_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT toolkit)

# The release's time, from the changelog: the manual pages' date and the packages' file
# times (SOURCE_DATE_EPOCH), so that two builds of one commit give the same bytes.
find_program(TARNWICK_PARSECHANGELOG dpkg-parsechangelog)
set(TARNWICK_SOURCE_DATE_EPOCH 1797811200)
if(TARNWICK_PARSECHANGELOG)
  execute_process(COMMAND ${TARNWICK_PARSECHANGELOG} -l ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
                          -STimestamp
                  OUTPUT_VARIABLE TARNWICK_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# Manual pages: scdoc sources made into roff, dated by the release and compressed as Debian
# wants them (no time stamp).
find_program(TARNWICK_SCDOC scdoc REQUIRED)
find_program(TARNWICK_GZIP gzip REQUIRED)
set(TARNWICK_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(TARNWICK_MAN_PAGES)
foreach(page tarnwick-toolkit tarnwick-cli)
  set(source ${CMAKE_SOURCE_DIR}/docs/man/${page}.1.scd)
  set(roff ${TARNWICK_MAN_DIR}/${page}.1)
  add_custom_command(OUTPUT ${roff} ${roff}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNWICK_MAN_DIR}
                     COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${TARNWICK_SOURCE_DATE_EPOCH}
                             sh -c "\"$0\" <\"$1\" >\"$2\"" ${TARNWICK_SCDOC} ${source} ${roff}
                     COMMAND ${TARNWICK_GZIP} -9nkf ${roff}
                     DEPENDS ${source}
                     COMMENT "Making the manual page ${page}(1)" VERBATIM)
  list(APPEND TARNWICK_MAN_PAGES ${roff} ${roff}.gz)
endforeach()
add_custom_target(tarnwick_man ALL DEPENDS ${TARNWICK_MAN_PAGES})
install(FILES ${TARNWICK_MAN_DIR}/tarnwick-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT cli)
install(FILES ${TARNWICK_MAN_DIR}/tarnwick-toolkit.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT toolkit)

# Each package's own documents: the licence in Debian's machine-readable form and the
# changelog (a native package's, so changelog.gz).
set(TARNWICK_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${TARNWICK_CHANGELOG}
                   COMMAND sh -c "\"$0\" -9nc \"$1\" >\"$2\"" ${TARNWICK_GZIP}
                           ${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${TARNWICK_CHANGELOG}
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
                   COMMENT "Compressing the changelog" VERBATIM)
add_custom_target(tarnwick_changelog ALL DEPENDS ${TARNWICK_CHANGELOG})
set(components cli toolkit)
set(packages tarnwick-cli tarnwick-toolkit)
foreach(component package IN ZIP_LISTS components packages)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${TARNWICK_CHANGELOG}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  # lintian's overrides, each with the reason beside it.
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/debian/${package}.lintian-overrides)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/${package}.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
            COMPONENT ${component})
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick-toolkit)
set(CPACK_PACKAGE_VENDOR "Tarnwick")
set(CPACK_PACKAGE_CONTACT "Tarnwick Developers <dev@tarnwick.example>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli toolkit)
set(CPACK_DEBIAN_PACKAGE_SOURCE tarnwick-toolkit)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME tarnwick-cli)
set(CPACK_DEBIAN_TOOLKIT_PACKAGE_NAME tarnwick-toolkit)
set(CPACK_DEBIAN_TOOLKIT_PACKAGE_DEPENDS "tarnwick-cli (= ${PROJECT_VERSION})")
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
       "find and configure network gateways from a shell\n"
       "tarnwick-cli handles the announcements that gateways send to UDP port\n"
       "8015 and the commands they take on port 8016 as Tarnwick Toolkit does,\n"
       "without a window: it decodes announcements, listens for them, lists the\n"
       "gateways heard (as a table, CSV, JSON or for Prometheus), simulates\n"
       "gateways and sends commands from scripts, waiting for the gateway to\n"
       "confirm them. An example for rsyslog forwards its command log to a\n"
       "syslog collector.")
string(CONCAT CPACK_DEBIAN_TOOLKIT_DESCRIPTION
       "find network gateways and change their settings\n"
       "Tarnwick Toolkit lists the gateways that announce themselves on UDP port\n"
       "8015, shows their settings and broadcasts new interface addresses to them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
find_program(TARNWICK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARNWICK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libstdc++6, libgcc-s1, libc6")
  set(CPACK_DEBIAN_TOOLKIT_PACKAGE_DEPENDS
      "tarnwick-cli (= ${PROJECT_VERSION}), libwxgtk3.2-1, libwxbase3.2-1, libstdc++6, libgcc-s1, libc6")
endif()
# cpack takes the file times from SOURCE_DATE_EPOCH.
set(TARNWICK_CPACK_CONFIG ${CMAKE_BINARY_DIR}/TarnwickCPackConfig.cmake)
file(WRITE ${TARNWICK_CPACK_CONFIG} "set(ENV{SOURCE_DATE_EPOCH} ${TARNWICK_SOURCE_DATE_EPOCH})\n")
set(CPACK_PROJECT_CONFIG_FILE ${TARNWICK_CPACK_CONFIG})
include(CPack)
