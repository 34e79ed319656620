# The Debian packages: `cpack -G DEB` in the build folder makes one package per
# install component (QuilletInstall.cmake), named <package>_<version>_<arch>.deb,
# stripped, with Depends worked out by dpkg-shlibdeps from the programs and
# libraries each holds:
#   quillet-cli      the command-line tool, the driver and platform libraries
#   quillet-devhost  the driver host with its units and group
#   quillet          the window, depending on both
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillet developers <quillet@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only the program's files: the packages own none of the system's folders' modes.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QUILLET_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The private libraries of lib/quillet belong to quillet-cli; the other packages'
# programs need them through quillet-cli's exact version, not through shlibs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${QUILLET_BUILD_PKGLIBDIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(quillet_exact "(= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME quillet-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION net)
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "network packet analyser, command-line tool
quillet-cli captures the frames of a network adapter, a capture stream or a
capture file and prints one row per packet with a protocol summary, decodes
the headers of each packet with checksum verification and a hexadecimal
dump, filters what is captured with its own packet filter machine, writes
libpcap capture files and counts the packets of each protocol.

This package holds the tool with the capture driver and the platform
libraries it shares with the driver host and the window, and the sample
capture. It needs no window system and no sound server; live capture as an
ordinary user goes through the driver host in quillet-devhost.")

set(CPACK_DEBIAN_DEVHOST_PACKAGE_NAME quillet-devhost)
set(CPACK_DEBIAN_DEVHOST_PACKAGE_SECTION net)
set(CPACK_DEBIAN_DEVHOST_PACKAGE_DEPENDS "quillet-cli ${quillet_exact}")
set(CPACK_DEBIAN_DEVHOST_PACKAGE_RECOMMENDS "systemd")
set(CPACK_COMPONENT_DEVHOST_DESCRIPTION
    "network packet analyser, capture driver host
quillet-devhost keeps the capture privileges of the machine in one small
process: it hosts the capture driver for every live adapter and serves root
and the members of the group quillet over a local socket, so that
quillet-cli and Quillet capture from real interfaces without privileges of
their own. systemd starts it through its socket unit at the first
connection.")
set(CPACK_DEBIAN_DEVHOST_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/postinst
    ${PROJECT_SOURCE_DIR}/packaging/prerm
    ${PROJECT_SOURCE_DIR}/packaging/postrm)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME quillet)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION net)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
    "quillet-cli ${quillet_exact}, quillet-devhost ${quillet_exact}")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
    "network packet analyser
Quillet captures the frames of a network adapter and shows them as they
arrive, one row per packet with a protocol summary and the hardware
addresses, decodes the headers of a selected packet with checksum
verification and a hexadecimal dump, filters what is captured, writes
libpcap capture files and counts the packets of each protocol.

Live capture runs in the driver host quillet-devhost; members of the group
quillet may use it without any privileges of their own.")

include(CPack)
