# The Windows leg of the tests: cross-built with MinGW and run under Wine.
#
# - GoogleTest is built here from Debian's source (/usr/src/googletest) with
#   the same toolchain; nothing is downloaded.
# - Every test executable runs through wine-run.sh (CMAKE_CROSSCOMPILING_EMULATOR),
#   which points Wine at the project's prefix and finds wqxefs.dll there.
# - wqxefs_test() executables link the internal library statically, with its
#   real Win32 backends; wqxefs_dll_test() executables link wqxefs.dll through
#   its import library, as a host application does, and reach only its exports.
#
# Included by tests/CMakeLists.txt when cross-building for Windows.

set(WQXEFS_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
set(WQXEFS_WINE_PREFIX ${PROJECT_SOURCE_DIR}/build/wine-prefix CACHE PATH "Wine prefix the tests run in")

if(NOT EXISTS ${WQXEFS_GOOGLETEST_SOURCE}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's source is missing at ${WQXEFS_GOOGLETEST_SOURCE} (Debian package googletest)")
endif()

# Test executables import only system DLLs and wqxefs.dll: the MinGW runtime
# (libgcc, libstdc++, winpthread) is linked in statically.
add_link_options(-static -static-libgcc -static-libstdc++)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${WQXEFS_GOOGLETEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# GoogleTest's main, followed by a wait until no thread of the process is
# still starting up: Wine crashes a process that ends while one is
# (tests/support/test_main_win32.cpp). Every test executable links it.
add_library(wqxefs_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_main_win32.cpp)
target_link_libraries(wqxefs_test_main PUBLIC GTest::gtest)
target_compile_options(wqxefs_test_main PRIVATE ${WQXEFS_WARNINGS})
set(WQXEFS_TEST_MAIN wqxefs_test_main)

# Wine finds wqxefs.dll through its PATH: the build folder as a Windows path.
string(REPLACE "/" "\\" wqxefs_dll_folder "Z:${CMAKE_BINARY_DIR}")
set(WQXEFS_WINE_DLL_PATH ${wqxefs_dll_folder})
configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)

# A crash under Wine does not always give the process a failing exit code
# (a thread's page fault, reported by winedbg, may end it with 0), so every
# test of this leg also fails when Wine reports an unhandled exception.
set(WQXEFS_TEST_PROPERTIES FAIL_REGULAR_EXPRESSION "wine: Unhandled")

# wqxefs_dll_test(NAME source...): a test executable that links wqxefs.dll
# through its import library and sees only include/wqxefs.h of the library.
function(wqxefs_dll_test name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE wqxefs GTest::gtest ${WQXEFS_TEST_MAIN} Threads::Threads)
  target_compile_options(${name} PRIVATE ${WQXEFS_WARNINGS})
  gtest_discover_tests(${name} TEST_PREFIX dll. DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS dll ${WQXEFS_TEST_PROPERTIES})
endfunction()
