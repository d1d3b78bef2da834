# Cross-building XFERSUM for 64-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-x86-64-posix): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(XFERSUM_MINGW_PREFIX x86_64-w64-mingw32)

# The posix flavour of the compiler: its C++ runtime has std::thread.
set(CMAKE_C_COMPILER ${XFERSUM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${XFERSUM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${XFERSUM_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${XFERSUM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run under Wine on this machine (tests, and GoogleTest's
# listing of them).
find_program(XFERSUM_WINE wine)
if(XFERSUM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${XFERSUM_WINE})
endif()
