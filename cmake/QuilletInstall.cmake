# What `cmake --install` and the packages put where (the folders: QuilletLayout.cmake).
# Included at the end of the top CMakeLists.txt, when every target exists.
#
# Three components, one package each (QuilletPackage.cmake):
#   cli      quillet-cli, the driver and platform libraries, the sample capture
#   devhost  quillet-devhost, its systemd units and sysusers.d entry
#   desktop  Quillet, its desktop entry, icons and metainfo
# so a headless server takes the first two without Qt or a sound server.
set(QUILLET_COMPONENTS cli devhost)
set(QUILLET_PACKAGE_NAMES quillet-cli quillet-devhost)
if(QUILLET_BUILD_UI)
  list(APPEND QUILLET_COMPONENTS desktop)
  list(APPEND QUILLET_PACKAGE_NAMES quillet)
endif()

# The programs. Quillet exists unless the build leaves the window out.
set_target_properties(quillet-cli PROPERTIES INSTALL_RPATH "$ORIGIN/${QUILLET_BIN_TO_PKGLIB}")
install(TARGETS quillet-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
if(QUILLET_BUILD_UI)
  set_target_properties(Quillet PROPERTIES INSTALL_RPATH "$ORIGIN/${QUILLET_BIN_TO_PKGLIB}")
  install(TARGETS Quillet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
endif()

# The driver host is a system program, started by its socket unit.
set_target_properties(quillet-devhost PROPERTIES INSTALL_RPATH "$ORIGIN/${QUILLET_SBIN_TO_PKGLIB}")
install(TARGETS quillet-devhost RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR} COMPONENT devhost)

# The driver host's systemd units and its sysusers.d entry (the group quillet).
# The service names the host by its installed path; an installation under
# another prefix than /usr gets that prefix's path, rewritten as it is installed.
set(QUILLET_SYSTEMD_UNITDIR lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/devhost/systemd/quillet-devhost.socket
              ${PROJECT_SOURCE_DIR}/devhost/systemd/quillet-devhost.service
        DESTINATION ${QUILLET_SYSTEMD_UNITDIR} COMPONENT devhost)
install(FILES ${PROJECT_SOURCE_DIR}/devhost/sysusers/quillet.conf DESTINATION lib/sysusers.d
        COMPONENT devhost)
install(CODE "
  set(service \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUILLET_SYSTEMD_UNITDIR}/quillet-devhost.service\")
  file(READ \"\${service}\" text)
  string(REPLACE \"ExecStart=/usr/sbin/quillet-devhost\"
         \"ExecStart=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SBINDIR}/quillet-devhost\" text \"\${text}\")
  file(WRITE \"\${service}\" \"\${text}\")
" COMPONENT devhost)

# Every shared library of the program's folders is private: the driver, which the
# device manager loads by name from its own folder, and the platform libraries. The
# folders are those added so far (the tests, benchmarks and fuzzers come later).
function(quillet_collect_shared_libraries directory result)
  set(found ${${result}})
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    quillet_collect_shared_libraries(${child} found)
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()
set(QUILLET_PRIVATE_LIBRARIES)
quillet_collect_shared_libraries(${PROJECT_SOURCE_DIR} QUILLET_PRIVATE_LIBRARIES)
if(NOT quilldrv IN_LIST QUILLET_PRIVATE_LIBRARIES)
  message(FATAL_ERROR "QuilletInstall.cmake must come after the driver's folder")
endif()
foreach(target IN LISTS QUILLET_PRIVATE_LIBRARIES)
  quillet_private_library(${target})
endforeach()
install(TARGETS ${QUILLET_PRIVATE_LIBRARIES}
        LIBRARY DESTINATION ${QUILLET_INSTALL_PKGLIBDIR} NAMELINK_SKIP COMPONENT cli)

# The analytics engine's table for quillet-cli -T json, and how to load it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/clickhouse/packets.sql
              ${PROJECT_SOURCE_DIR}/docs/clickhouse/README.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillet-cli/clickhouse COMPONENT cli)

# Bash completion, each program's with its package (bash-completion loads a
# command's file when the command is first completed).
set(QUILLET_COMPLETIONDIR ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/quillet-cli
        DESTINATION ${QUILLET_COMPLETIONDIR} COMPONENT cli)
if(QUILLET_BUILD_UI)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/Quillet
          DESTINATION ${QUILLET_COMPLETIONDIR} COMPONENT desktop)
endif()

# The package builder adds an ldconfig call for any library under /usr/lib; these
# are found through RUNPATH, so the call is harmless and lintian is told why.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian/quillet-cli
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT cli)

install(FILES ${PROJECT_SOURCE_DIR}/data/sample.cap DESTINATION ${QUILLET_INSTALL_PKGDATADIR}
        COMPONENT cli)

# Manual pages, compressed as the distribution ships them (no name or time stamp
# in the gzip header, so the package is reproducible), each with its program.
set(QUILLET_MAN_COMPONENT_quillet-cli cli)
set(QUILLET_MAN_COMPONENT_quillet-devhost devhost)
set(QUILLET_MAN_COMPONENT_Quillet desktop)
file(GLOB QUILLET_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.[1-8])
set(QUILLET_COMPRESSED_MAN_PAGES)
foreach(page IN LISTS QUILLET_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "^.*\\.([1-8])$" "\\1" section ${name})
  string(REGEX REPLACE "\\.[1-8]$" "" program ${name})
  set(component ${QUILLET_MAN_COMPONENT_${program}})
  if(NOT component)
    message(FATAL_ERROR "docs/man/${name}: no package is named for ${program}")
  endif()
  set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND gzip -9nc ${page} > ${compressed}
      DEPENDS ${page} VERBATIM)
  list(APPEND QUILLET_COMPRESSED_MAN_PAGES ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT ${component})
endforeach()

# Documentation: every package carries the copyright file and the changelog
# (compressed) in its own documentation folder.
set(QUILLET_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${QUILLET_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${QUILLET_CHANGELOG}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(quillet_documents ALL DEPENDS ${QUILLET_COMPRESSED_MAN_PAGES} ${QUILLET_CHANGELOG})
foreach(component package IN ZIP_LISTS QUILLET_COMPONENTS QUILLET_PACKAGE_NAMES)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${QUILLET_CHANGELOG}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

# The desktop side: entry, metainfo and the icon (PNG rendered from the program's
# own drawing at build time, SVG drawn to the same grid).
if(QUILLET_BUILD_UI)
  add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${CMAKE_BINARY_DIR}/packaging)
endif()

include(QuilletPackage)
