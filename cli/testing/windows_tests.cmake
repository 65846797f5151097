# qorv's tests in the Windows builds: the golden tests of the commands, the
# same sources as in the Linux build (those that
# need a POSIX system stay out, by file), run against the x86_64 qorv.exe
# under Wine; and the tests of what only Windows has (windows_test.cc).
add_executable(qorv_cli_tests
  ${qorv_cli_tests_on_every_system}
  testing/run_program_windows.cc
  testing/windows_test.cc
)
target_include_directories(qorv_cli_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/testing ${PROJECT_SOURCE_DIR}/library/testing)
target_link_libraries(qorv_cli_tests PRIVATE qorv_cli_core qorv_writer qorv_text_forms_test_support
                      GTest::gtest_main)
# The program as Wine sees the build's files (drive Z: is the root).
target_compile_definitions(qorv_cli_tests PRIVATE QORV_PROGRAM="Z:$<TARGET_FILE:qorv>")
add_dependencies(qorv_cli_tests qorv)

# Wine here runs only 64-bit programs: ctest runs the x86_64 tests; the i686
# ones run under 32-bit Wine in a guest (scripts/test-windows-i686). They run in the viewer's Wine session (its fixture), which sets code page
# 932; they open no window, so they need no turn at the desktop.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set_target_properties(qorv_cli_tests PROPERTIES CROSSCOMPILING_EMULATOR
    "${PROJECT_SOURCE_DIR}/testing/wine/wine-run;${CMAKE_BINARY_DIR}/wine-session")
  gtest_add_tests(TARGET qorv_cli_tests TEST_LIST qorv_windows_tests)
  set_tests_properties(${qorv_windows_tests} PROPERTIES FIXTURES_REQUIRED wine_session TIMEOUT 300)
  # The Japanese names once more, with Wine in a code page other than 932,
  # and the typed pass tried in that code page.
  add_test(NAME qorv_windows_names_outside_code_page_932
    COMMAND ${PROJECT_SOURCE_DIR}/testing/wine/wine-session run ${CMAKE_BINARY_DIR}/wine-session
      env LC_ALL=C.UTF-8 QORV_TEST_CODE_PAGE_NOT_932=1 /usr/lib/wine/wine64
      $<TARGET_FILE:qorv_cli_tests> --gtest_filter=WindowsNames.*:WindowsSystemCodePage.*)
  set_tests_properties(qorv_windows_names_outside_code_page_932 PROPERTIES
    FIXTURES_REQUIRED wine_session TIMEOUT 300)
  # A full disk: a small file system mounted for the run as drive Q:
  # (skipped where none can be mounted).
  add_test(NAME qorv_windows_full_disk
    COMMAND ${PROJECT_SOURCE_DIR}/testing/faults/windows-full-disk ${CMAKE_BINARY_DIR}/wine-session
      $<TARGET_FILE:qorv_cli_tests>)
  set_tests_properties(qorv_windows_full_disk PROPERTIES
    FIXTURES_REQUIRED wine_session SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
