# The one version of the program: project(... VERSION ...) in the top CMakeLists.txt.
# quillet_version carries the generated header "quillet/version.h" (kVersion, "2.21")
# for the programs' --version; the package takes the same numbers.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${CMAKE_BINARY_DIR}/generated/quillet/version.h @ONLY)
add_library(quillet_version INTERFACE)
target_include_directories(quillet_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
