# CLI11::CLI11, the header-only command-line parser (Debian libcli11-dev),
# for the phone emulator and the command-line host.
if(TARGET CLI11::CLI11)
  return()
endif()
find_package(CLI11 CONFIG QUIET)
if(NOT CLI11_FOUND AND CMAKE_CROSSCOMPILING)
  # A cross build searches only the target's tree. CLI11 is header-only and
  # the same for every target: its headers are reached through a folder that
  # holds nothing else, so that no header of the build machine comes along.
  find_path(CLI11_HEADERS CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(cli11_folder ${CMAKE_BINARY_DIR}/cli11)
  file(MAKE_DIRECTORY ${cli11_folder})
  file(CREATE_LINK ${CLI11_HEADERS}/CLI ${cli11_folder}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${cli11_folder})
elseif(NOT CLI11_FOUND)
  message(FATAL_ERROR "CLI11 is missing (Debian package libcli11-dev)")
endif()
