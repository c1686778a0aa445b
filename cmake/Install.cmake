# Install rules: the game in games/ with its assets in share/blessing/assets; the service in bin/ with its two
# tables in share/blessing-cloud (so a server installs no SDL). Each program finds these relative to itself.
include(GNUInstallDirs)

set(BLESSING_HOMEPAGE https://blessinggame.github.io/blessing)
set(BLESSING_MAINTAINER "The Blessing developers <blessing@blessinggame.invalid>" CACHE STRING
    "Maintainer of the packages and their changelog (Name <address>)")
# The unit's folder: relative to the prefix, or absolute (the packages use /lib/systemd/system).
set(BLESSING_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING "Where the service's systemd unit is installed")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(data_perms OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(BLESSING_GAME_PATH ${CMAKE_INSTALL_PREFIX}/games/blessing)
set(BLESSING_CLOUD_PATH ${CMAKE_INSTALL_FULL_BINDIR}/blessing-cloud)
set(BLESSING_CLOUD_ENV_FILE ${CMAKE_INSTALL_FULL_SYSCONFDIR}/blessing-cloud.env)
string(REGEX MATCH "^[^ ]+ <([^>]+)>$" _ "${BLESSING_MAINTAINER}")
set(BLESSING_MAINTAINER_MAIL ${CMAKE_MATCH_1})
execute_process(COMMAND date -u -R -d "${BLESSING_RELEASE_DATE}" OUTPUT_VARIABLE BLESSING_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(BLESSING_DEB_VERSION ${PROJECT_VERSION}-1)

set(pkg ${PROJECT_SOURCE_DIR}/packaging)
set(gen ${PROJECT_BINARY_DIR}/packaging)
configure_file(${pkg}/blessing.desktop.in ${gen}/${BLESSING_APP_ID}.desktop @ONLY)
configure_file(${pkg}/blessing.metainfo.xml.in ${gen}/${BLESSING_APP_ID}.metainfo.xml @ONLY)
configure_file(${pkg}/copyright ${gen}/copyright @ONLY)
configure_file(${pkg}/changelog.in ${gen}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/deploy/blessing-cloud.service.in ${gen}/blessing-cloud.service @ONLY)

# The game.
install(TARGETS blessing RUNTIME DESTINATION games COMPONENT blessing)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/blessing/assets
        COMPONENT blessing FILE_PERMISSIONS ${data_perms})
install(FILES ${gen}/${BLESSING_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT blessing PERMISSIONS ${data_perms})
install(FILES ${gen}/${BLESSING_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT blessing PERMISSIONS ${data_perms})
install(FILES ${pkg}/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${BLESSING_APP_ID}.svg COMPONENT blessing PERMISSIONS ${data_perms})

# The service.
install(TARGETS blessing-cloud RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT blessing-cloud)
install(FILES ${PROJECT_SOURCE_DIR}/assets/Configs/Json/ProvinceConfig.json
              ${PROJECT_SOURCE_DIR}/assets/Configs/Json/ShareConfig.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/blessing-cloud/Configs/Json COMPONENT blessing-cloud
        PERMISSIONS ${data_perms})
install(FILES ${gen}/blessing-cloud.service DESTINATION ${BLESSING_SYSTEMD_UNIT_DIR} COMPONENT blessing-cloud
        PERMISSIONS ${data_perms})
# The operator's environment file may hold the database password: private to root. /etc for the prefix /usr,
# else etc/ of the prefix (so that an install with another --prefix stays inside it).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(etc_dir ${CMAKE_INSTALL_FULL_SYSCONFDIR})
else()
  set(etc_dir ${CMAKE_INSTALL_SYSCONFDIR})
endif()
install(FILES ${pkg}/blessing-cloud.env DESTINATION ${etc_dir} COMPONENT blessing-cloud
        PERMISSIONS OWNER_READ OWNER_WRITE)

# Made at build time for the packages: the PNG icons from the same SVG, and the manual pages from --help.
if(BLESSING_PACKAGING)
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  find_program(HELP2MAN help2man REQUIRED)
  find_program(GZIP gzip REQUIRED)
  set(made)
  foreach(size 16 22 24 32 48 64 128 256 512)
    set(png ${gen}/icons/${size}x${size}/${BLESSING_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${pkg}/icon.svg
      DEPENDS ${pkg}/icon.svg VERBATIM)
    list(APPEND made ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT blessing
            PERMISSIONS ${data_perms})
  endforeach()
  # man_page(PROGRAM SECTION COMPONENT SUMMARY)
  function(man_page program section component summary)
    set(page ${gen}/man/${program}.${section})
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}/man
      COMMAND ${HELP2MAN} --no-info --section=${section} --name=${summary} --include=${pkg}/${program}.h2m
              --output=${page} $<TARGET_FILE:${program}>
      COMMAND ${GZIP} -9nf ${page}
      DEPENDS ${program} ${pkg}/${program}.h2m VERBATIM)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component}
            PERMISSIONS ${data_perms})
    set(made ${made} ${page}.gz PARENT_SCOPE)
  endfunction()
  man_page(blessing 6 blessing "a festive tap game with a lucky cat")
  man_page(blessing-cloud 1 blessing-cloud "the cloud functions service of the blessing game")
  add_custom_command(OUTPUT ${gen}/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${gen}/changelog ${gen}/changelog.Debian
    COMMAND ${GZIP} -9nf ${gen}/changelog.Debian
    DEPENDS ${gen}/changelog VERBATIM)
  add_custom_target(packaging_files ALL DEPENDS ${made} ${gen}/changelog.Debian.gz)
  foreach(component blessing blessing-cloud)
    install(FILES ${gen}/copyright ${gen}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${component}
            COMPONENT ${component} PERMISSIONS ${data_perms})
  endforeach()
  install(FILES ${pkg}/blessing.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME blessing COMPONENT blessing PERMISSIONS ${data_perms})
  install(FILES ${pkg}/blessing-cloud/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME blessing-cloud COMPONENT blessing-cloud PERMISSIONS ${data_perms})
endif()
