# Debian packages by CPack, one a component: `blessing` (the game and its assets) and `blessing-cloud` (the
# service). scripts/package.sh configures the build for them (prefix /usr, Debian's flags) and checks them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME blessing)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${BLESSING_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL blessing blessing-cloud)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BLESSING_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE blessing)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BLESSING_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_BLESSING_PACKAGE_NAME blessing)
set(CPACK_DEBIAN_BLESSING_PACKAGE_SECTION games)
# The CJK text needs one of these fonts; none is shipped.
# SDL_mixer and libcurl are loaded at run time, so the library scan does not see them.
set(CPACK_DEBIAN_BLESSING_PACKAGE_DEPENDS "libsdl2-mixer-2.0-0, libcurl4, fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_DEBIAN_BLESSING_DESCRIPTION "festive tap game with a lucky cat
A casual portrait tap game for the new year: tap the pray button to level
up, open red bags that award blessing titles, light a row of titles and
collect them in the treasure bag, write wishes, pick a blessing cat, play a
red-bag rain and help a province up the ranking. It plays in a window, or
headless with scripted input and screenshots.")

set(CPACK_DEBIAN_BLESSING-CLOUD_PACKAGE_NAME blessing-cloud)
set(CPACK_DEBIAN_BLESSING-CLOUD_PACKAGE_SECTION net)
set(CPACK_DEBIAN_BLESSING-CLOUD_DESCRIPTION "cloud functions service of the blessing game
The HTTP and JSON service behind the game's mini-game-host flavour: cloud
functions, player values, rankings and friends, kept in SQLite or
PostgreSQL. Installed as a hardened systemd unit that starts on
installation and listens on the loopback address.")
set(cloud_control ${PROJECT_SOURCE_DIR}/packaging/blessing-cloud)
set(CPACK_DEBIAN_BLESSING-CLOUD_PACKAGE_CONTROL_EXTRA
    ${cloud_control}/postinst ${cloud_control}/prerm ${cloud_control}/postrm ${cloud_control}/conffiles)
set(CPACK_DEBIAN_BLESSING-CLOUD_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
