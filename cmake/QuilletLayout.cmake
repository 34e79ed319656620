# Where the installed program's files go, and the same layout in the build tree.
#
#   bin/        Quillet, quillet-cli
#   sbin/       quillet-devhost
#   lib/quillet/        the driver and the platform libraries (private)
#   share/quillet/      the sample capture
#
# Programs find the private libraries through a RUNPATH relative to $ORIGIN, and the
# libraries find the driver and the sample relative to their own folder, so nothing
# in an installed file names the build tree or depends on the prefix chosen at
# configure time (a package built from any tree installs under /usr).
include(GNUInstallDirs)

set(QUILLET_INSTALL_PKGLIBDIR ${CMAKE_INSTALL_LIBDIR}/quillet)
set(QUILLET_INSTALL_PKGDATADIR ${CMAKE_INSTALL_DATADIR}/quillet)

# From the programs' folders and from the private library folder, relative.
file(RELATIVE_PATH QUILLET_BIN_TO_PKGLIB /${CMAKE_INSTALL_BINDIR} /${QUILLET_INSTALL_PKGLIBDIR})
file(RELATIVE_PATH QUILLET_SBIN_TO_PKGLIB /${CMAKE_INSTALL_SBINDIR} /${QUILLET_INSTALL_PKGLIBDIR})
file(RELATIVE_PATH QUILLET_PKGLIB_TO_PKGDATA /${QUILLET_INSTALL_PKGLIBDIR} /${QUILLET_INSTALL_PKGDATADIR})

# The build tree mirrors the two private folders: the libraries of
# quillet_private_libraries() are built into build/lib/quillet, and the sample
# capture is copied to build/share/quillet.
set(QUILLET_BUILD_PKGLIBDIR ${CMAKE_BINARY_DIR}/${QUILLET_INSTALL_PKGLIBDIR})
configure_file(${PROJECT_SOURCE_DIR}/data/sample.cap
               ${CMAKE_BINARY_DIR}/${QUILLET_INSTALL_PKGDATADIR}/sample.cap COPYONLY)

# quillet_private_library(target): a shared library of lib/quillet. It is built into
# the build tree's lib/quillet, installed there, and finds its neighbours through
# $ORIGIN.
function(quillet_private_library target)
  set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${QUILLET_BUILD_PKGLIBDIR}
      INSTALL_RPATH "$ORIGIN")
endfunction()

# Build-tree RUNPATHs relative to $ORIGIN as well: the linker's build ID covers
# them, so an absolute path of the tree would make two builds of one commit in two
# folders differ, and the packages with them.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

# Debug information names the sources relative to the tree (as the distribution's
# reproducible builds do), so no installed file, stripped or not, holds the folder
# the program was built in.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${CMAKE_BINARY_DIR} NORMALIZE QUILLET_BUILD_IN_SOURCE)
if(NOT QUILLET_BUILD_IN_SOURCE)
  add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
endif()

# The distribution's hardening for what is installed: checked libc calls where the
# code is optimised (the sanitizers check more and dislike it), and relocations
# resolved at start and read-only afterwards.
if(NOT QUILLET_SANITIZE AND NOT QUILLET_FUZZ)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
