#!/bin/sh
# Checks what building XFERSUM needs: a C++20 compiler, make, CMake and
# GoogleTest (the build includes the test suite). With the argument
# "test", it also checks what running the tests needs: the faketime
# library (tests that run the program at a fixed date) and the faketime
# command (the test that remakes the bulletin pictures), strace (tests that
# kill or stop a run at a chosen system call), man-db (the manual page
# test) and ansilove (the pictures again).
#
# What is missing is installed with apt-get when we are root or can use
# sudo without a password; otherwise we stop and print the command to run.
set -u

missing=""
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
[ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
if [ "${1:-}" = test ]; then
  command -v faketime >/dev/null 2>&1 || missing="$missing faketime"
  library=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n 1)
  [ -n "$library" ] || for candidate in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
    [ -f "$candidate" ] && library=$candidate
  done
  [ -n "$library" ] || missing="$missing libfaketime"
  command -v strace >/dev/null 2>&1 || missing="$missing strace"
  command -v man >/dev/null 2>&1 || missing="$missing man-db"
  command -v ansilove >/dev/null 2>&1 || missing="$missing ansilove"
fi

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
