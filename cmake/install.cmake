# What `cmake --install` puts in place, under GNUInstallDirs paths: the
# library and its header, the CMake package (wqxefs::wqxefs) and the
# pkg-config file, the two programs and the documents. On Windows `cpack -G
# ZIP` packs the same install into wqxefs-VERSION-win32.zip.
#
# Included by the top-level CMakeLists.txt once every target exists; the
# GNUInstallDirs folders are set there before any directory is added.

include(CMakePackageConfigHelpers)

set(WQXEFS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wqxefs)

target_include_directories(wqxefs INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS wqxefs EXPORT wqxefsTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/wqxefs.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The programs. The command-line host finds the library beside its own
# folder, wherever the prefix is moved to.
foreach(program wqxefs_cli wqxefs-phone)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET wqxefs_cli AND NOT WIN32)
  file(RELATIVE_PATH bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(wqxefs_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
endif()

# The CMake package: find_package(wqxefs 1.0 CONFIG REQUIRED) gives
# wqxefs::wqxefs with its include folder. A host built against 1.x runs
# with every later 1.x.
install(EXPORT wqxefsTargets NAMESPACE wqxefs:: DESTINATION ${WQXEFS_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/wqxefsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/wqxefsConfig.cmake INSTALL_DESTINATION ${WQXEFS_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/wqxefsConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/wqxefsConfig.cmake ${PROJECT_BINARY_DIR}/wqxefsConfigVersion.cmake
  DESTINATION ${WQXEFS_CMAKE_DIR})

# pkg-config: the file names its prefix relative to its own folder, so that
# an install moved with --prefix or DESTDIR stays right.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  message(FATAL_ERROR "wqxefs.pc needs a CMAKE_INSTALL_LIBDIR relative to the prefix")
endif()
file(RELATIVE_PATH WQXEFS_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" WQXEFS_PC_TO_PREFIX ${WQXEFS_PC_TO_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/wqxefs.pc.in ${PROJECT_BINARY_DIR}/wqxefs.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/wqxefs.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Documents: how to use the library and the programs.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/phone/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME wqxefs-phone.md)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILES_MATCHING PATTERN "*.c" PATTERN "CMakeLists.txt" PATTERN "phone" EXCLUDE)

# The bash completion of the command-line host: installed by cli/ beside
# its own target.

if(WIN32)
  # The Windows bundle: the import library's .def for hosts that make their
  # own import library, and the README for Windows hosts at its top.
  install(FILES ${PROJECT_SOURCE_DIR}/api/wqxefs.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/README-windows.md DESTINATION . RENAME README.md)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_VENDOR "wqxefs")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Library and tools that manage the file system of a phone attached by USB")
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
