#!/bin/sh
# Checks what building XFERSUM needs: a C++20 compiler, make, CMake, gzip
# and GoogleTest (the build includes the test suite). With the argument
# "deb", also what building the Debian package needs: dpkg-dev and file
# (for the package's library dependencies). With "test", all of that and
# what running the tests needs: the faketime library (tests that run the
# program at a fixed date) and the faketime command (the test that remakes
# the bulletin pictures), strace (tests that kill or stop a run at a chosen
# system call), man-db (the manual page test), ansilove (the pictures
# again) and lintian (the package test). With "windows", what the Windows
# cross build needs: mingw-w64's C++ compiler (the posix flavour) and the
# GoogleTest sources; with "windows-test", that and what running the
# Windows build's tests needs: Wine, 64-bit, and tmux (the console in a
# terminal).
#
# Everything that is missing is reported, and installed, in one round:
# with apt-get when we are root or may use sudo without a password;
# otherwise we stop and print the command to run, with sudo only where
# sudo exists.
set -u

level=${1:-build}
case "$level" in
  build | deb | test | windows | windows-test) ;;
  *)
    echo "usage: sh scripts/prerequisites.sh [build | deb | test | windows | windows-test]" >&2
    exit 2
    ;;
esac

missing=""
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v gzip >/dev/null 2>&1 || missing="$missing gzip"
[ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
if [ "$level" = deb ] || [ "$level" = test ]; then
  command -v dpkg-shlibdeps >/dev/null 2>&1 || missing="$missing dpkg-dev"
  command -v file >/dev/null 2>&1 || missing="$missing file"
fi
if [ "$level" = test ]; then
  command -v faketime >/dev/null 2>&1 || missing="$missing faketime"
  library=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n 1)
  [ -n "$library" ] || for candidate in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
    [ -f "$candidate" ] && library=$candidate
  done
  [ -n "$library" ] || missing="$missing libfaketime"
  command -v strace >/dev/null 2>&1 || missing="$missing strace"
  command -v man >/dev/null 2>&1 || missing="$missing man-db"
  command -v ansilove >/dev/null 2>&1 || missing="$missing ansilove"
  command -v lintian >/dev/null 2>&1 || missing="$missing lintian"
fi
if [ "$level" = windows ] || [ "$level" = windows-test ]; then
  command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing="$missing g++-mingw-w64-x86-64-posix"
fi
if [ "$level" = windows-test ]; then
  command -v wine >/dev/null 2>&1 || missing="$missing wine"
  [ -x /usr/lib/wine/wine64 ] || missing="$missing wine64"
  command -v tmux >/dev/null 2>&1 || missing="$missing tmux"
fi

[ -z "$missing" ] && exit 0

has_sudo=no
command -v sudo >/dev/null 2>&1 && has_sudo=yes
if [ "$(id -u)" -eq 0 ]; then
  run=""
elif [ "$has_sudo" = yes ] && sudo -n true 2>/dev/null; then
  run="sudo"
else
  echo "XFERSUM needs these Debian packages:$missing" >&2
  if [ "$has_sudo" = yes ]; then
    echo "Install them with:  sudo apt-get update && sudo apt-get install -y$missing" >&2
  else
    echo "Install them as root with:  apt-get update && apt-get install -y$missing" >&2
  fi
  exit 1
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$run apt-get update -qq || exit 1
# shellcheck disable=SC2086
$run apt-get install -y -qq $missing || exit 1
