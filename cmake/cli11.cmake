# CLI11::CLI11, the header-only command-line parser (Debian libcli11-dev).
# Natively its package configuration; in a cross-build only its headers, so
# that the host's /usr/include never reaches the cross compiler.
if(TARGET CLI11::CLI11)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  set(cli11_headers ${CMAKE_BINARY_DIR}/cli11-include)
  file(MAKE_DIRECTORY ${cli11_headers})
  file(CREATE_LINK /usr/include/CLI ${cli11_headers}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${cli11_headers})
else()
  find_package(CLI11 REQUIRED CONFIG)
endif()
