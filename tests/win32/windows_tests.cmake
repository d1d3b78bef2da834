# The tests of the Windows build, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR)
# in a Wine prefix of the build directory's own.
set(XFERSUM_WINE_ENVIRONMENT "WINEDEBUG=-all" "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix")

# The unit tests: the platform-neutral ones and the Windows host layer's.
add_test(NAME windows_unit_tests COMMAND xfersum_tests)
set_tests_properties(windows_unit_tests PROPERTIES ENVIRONMENT "${XFERSUM_WINE_ENVIRONMENT}")
target_include_directories(xfersum_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)

# Helper programs of the whole-run tests.
add_executable(record_args tests/win32/helpers/record_args.cpp)
add_executable(test_helper tests/win32/helpers/test_helper.cpp)
foreach(helper record_args test_helper)
  target_compile_options(${helper} PRIVATE ${XFERSUM_WARNINGS})
  set_target_properties(${helper} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/helpers)
endforeach()
target_link_libraries(test_helper PRIVATE xfersum_core)

# Whole runs of xfersum.exe, each group beside the Linux build's runs of
# the same boards (XFERSUM_LINUX_BINARY, which make test-windows sets).
set(XFERSUM_LINUX_BINARY "" CACHE FILEPATH "The Linux build of xfersum the Windows build is compared with")
if(XFERSUM_LINUX_BINARY)
  foreach(group boards comspec console failures two-runs)
    add_test(NAME windows_whole_runs_${group} COMMAND sh ${CMAKE_SOURCE_DIR}/tests/win32/whole_runs.sh
      ${group} ${CMAKE_SOURCE_DIR} ${XFERSUM_LINUX_BINARY} $<TARGET_FILE:xfersum> ${CMAKE_BINARY_DIR}/helpers)
    set_tests_properties(windows_whole_runs_${group} PROPERTIES ENVIRONMENT "${XFERSUM_WINE_ENVIRONMENT}")
  endforeach()
else()
  message(STATUS "XFERSUM_LINUX_BINARY is not set: the whole runs of xfersum.exe are left out")
endif()
target_link_libraries(xfersum_tests PRIVATE shell32)
