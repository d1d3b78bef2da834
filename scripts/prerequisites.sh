#!/bin/sh
# Checks what building XFERSUM needs: a C++20 compiler, make, CMake and
# GoogleTest (the build includes the test suite). Each argument adds what
# one more command needs:
#   test          running the tests: the faketime library (tests that run
#                 the program at a fixed date) and the faketime command
#                 (the test that remakes the bulletin pictures), strace
#                 (tests that kill or stop a run at a chosen system call),
#                 man-db (the manual page test) and ansilove (the pictures
#                 again);
#   windows       the Windows cross build: mingw-w64's C++ compiler (the
#                 posix flavour) and the GoogleTest sources;
#   windows-test  running the Windows build's tests: Wine, 64-bit, and tmux
#                 (the console in a terminal).
#
# Everything missing is installed in one round with apt-get when we are
# root or can use sudo without a password; otherwise we stop and print the
# command to run.
set -u

missing=""
need() {
  case " $missing " in
    *" $1 "*) ;;
    *) missing="$missing $1" ;;
  esac
}
command -v g++ >/dev/null 2>&1 || need g++
command -v make >/dev/null 2>&1 || need make
command -v cmake >/dev/null 2>&1 || need cmake
[ -f /usr/include/gtest/gtest.h ] || need libgtest-dev
for what in "$@"; do
  case $what in
    test)
      command -v faketime >/dev/null 2>&1 || need faketime
      library=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n 1)
      [ -n "$library" ] || for candidate in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
        [ -f "$candidate" ] && library=$candidate
      done
      [ -n "$library" ] || need libfaketime
      command -v strace >/dev/null 2>&1 || need strace
      command -v man >/dev/null 2>&1 || need man-db
      command -v ansilove >/dev/null 2>&1 || need ansilove
      ;;
    windows)
      command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need g++-mingw-w64-x86-64-posix
      [ -f /usr/src/googletest/CMakeLists.txt ] || need libgtest-dev
      ;;
    windows-test)
      command -v wine >/dev/null 2>&1 || need wine
      [ -x /usr/lib/wine/wine64 ] || need wine64
      command -v tmux >/dev/null 2>&1 || need tmux
      ;;
    *)
      echo "prerequisites.sh: unknown argument $what" >&2
      exit 2
      ;;
  esac
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  run=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run="sudo"
else
  echo "XFERSUM needs these Debian packages:$missing" >&2
  echo "Install them with:  sudo apt-get update && sudo apt-get install -y$missing" >&2
  exit 1
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$run apt-get update -qq || exit 1
# shellcheck disable=SC2086
$run apt-get install -y -qq $missing || exit 1
