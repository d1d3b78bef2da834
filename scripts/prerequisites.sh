#!/bin/sh
# Checks what building XFERSUM needs: a C++20 compiler, make, CMake and
# GoogleTest (the build includes the test suite). With the argument
# "test", it also checks what running the tests needs: faketime (tests
# that run the program at a fixed date), man-db (the manual page test) and
# ansilove (the test that remakes the bulletin pictures).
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
