# The Windows half of the tests, included by the Windows build: the layer's tests that speak
# only Win32 (tests/win32/), cross-built with GoogleTest from Debian's sources and run under Wine
# by cmake/wine-run; and the Win32 programs that the Linux end-to-end tests drive under Wine
# (the preview host and its hook library).
set(PLIVOX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${PLIVOX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(PLIVOX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(PLIVOX_STATIC_LINK -static -static-libgcc -static-libstdc++)
enable_testing()

file(GLOB PLIVOX_WIN32_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win32/*_test.cpp)
file(GLOB PLIVOX_WIN32_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win32/support/*.cpp)
foreach(test_source ${PLIVOX_WIN32_TESTS})
  get_filename_component(test_name ${test_source} NAME_WE)
  # Each test program carries the real resources, as PLIVOX.SCR does.
  add_executable(${test_name} ${test_source} ${PLIVOX_WIN32_TEST_SUPPORT} ${CMAKE_SOURCE_DIR}/resources/plivox.rc)
  target_include_directories(${test_name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${test_name} PRIVATE ${PLIVOX_WARNINGS})
  target_compile_definitions(${test_name} PRIVATE WIN32_LEAN_AND_MEAN)
  target_link_options(${test_name} PRIVATE ${PLIVOX_STATIC_LINK})
  target_link_libraries(${test_name} PRIVATE GTest::gtest GTest::gtest_main winmm gdi32 user32 advapi32 kernel32)
  add_test(NAME ${test_name} COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-run $<TARGET_FILE:${test_name}>)
  # One Wine prefix serves one display at a time: its runs take turns.
  set_tests_properties(${test_name} PROPERTIES LABELS wine RESOURCE_LOCK wineprefix TIMEOUT 300
    ENVIRONMENT PLIVOX_WINEPREFIX=${PLIVOX_WINEPREFIX})
endforeach()

# The preview host: a top-level window that starts PLIVOX.SCR /p with its handle (or /c:) and
# reports back; the hook library that it puts into the saver's thread to read the preview frames.
add_executable(plivox_test_host ${CMAKE_SOURCE_DIR}/tests/e2e/wine_host.cpp)
add_library(plivox_preview_hook SHARED ${CMAKE_SOURCE_DIR}/tests/e2e/wine_preview_hook.cpp)
set_target_properties(plivox_preview_hook PROPERTIES PREFIX "" OUTPUT_NAME preview_hook)
# The hook procedure is exported by its plain name, without the stdcall decoration.
target_link_options(plivox_preview_hook PRIVATE -Wl,--kill-at)
foreach(program plivox_test_host plivox_preview_hook)
  target_compile_options(${program} PRIVATE ${PLIVOX_WARNINGS})
  target_compile_definitions(${program} PRIVATE WIN32_LEAN_AND_MEAN)
  target_link_options(${program} PRIVATE ${PLIVOX_STATIC_LINK})
  target_link_libraries(${program} PRIVATE gdi32 user32 kernel32)
endforeach()
