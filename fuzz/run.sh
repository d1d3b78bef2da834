#!/bin/sh
# Builds the fuzz targets with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each of them for a given time, all
# at once, one process per target.
#
#   fuzz/run.sh [SECONDS] [TARGET...]     default: 60 seconds, every target
#
# Targets: field_reader, template, whole_run. The build goes to
# $FUZZ_BUILD_DIR (default build-fuzz/); each target's corpus grows in
# build-fuzz/corpus/TARGET, seeded from fuzz/corpus/TARGET, and a finding is
# saved as build-fuzz/TARGET-crash-* (or -timeout-, -oom-) and makes the
# script exit with status 1. Reproduce one with build-fuzz/TARGET_fuzzer FILE.
# FUZZ_WORKERS=N runs N processes per target instead of one.
# Needs clang++ and libFuzzer (Debian: clang, libclang-rt-14-dev).
set -eu

cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_EACH=${1:-60}
[ $# -gt 0 ] && shift
TARGETS=${*:-field_reader template whole_run}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
CXX=${FUZZ_CXX:-clang++}
JOBS=$(nproc 2>/dev/null || echo 2)

case $SECONDS_EACH in
  ''|*[!0-9]*) echo "fuzz/run.sh: SECONDS must be a whole number, not '$SECONDS_EACH'" >&2; exit 2 ;;
esac
for target in $TARGETS; do
  if [ ! -f "fuzz/${target}_fuzzer.cpp" ]; then
    echo "fuzz/run.sh: no target '$target' (field_reader, template, whole_run)" >&2
    exit 2
  fi
done

# Absolute from here on: the whole-run target works in a directory of its
# own, and libFuzzer may write a finding while it is there.
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)

# --- prerequisites -----------------------------------------------------------
missing=""
if ! command -v "$CXX" >/dev/null 2>&1; then
  missing="clang libclang-rt-14-dev"
else
  printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$BUILD/probe.cpp"
  if ! "$CXX" -fsanitize=fuzzer,address,undefined "$BUILD/probe.cpp" -o "$BUILD/probe" \
      >"$BUILD/probe.log" 2>&1; then
    missing="libclang-rt-14-dev"
  fi
fi
if [ -n "$missing" ]; then
  echo "fuzz/run.sh: $CXX cannot build libFuzzer targets here." >&2
  echo "Install what is missing:  apt-get install -y $missing" >&2
  exit 2
fi

# --- build -------------------------------------------------------------------
# The library's sources as the CMake build takes them (every subsystem, the
# POSIX host), without main.cpp. fuzz/compat supplies <source_location>
# where the compiler's standard library cannot.
FLAGS="-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
INCLUDES="-I$ROOT/fuzz/compat -I$ROOT/src -I$ROOT/tests -I$ROOT/fuzz"
mkdir -p "$BUILD/obj"
SOURCES=$(ls src/base/*.cpp src/driver/*.cpp src/text/*.cpp src/calendar/*.cpp src/log/*.cpp \
  src/colour/*.cpp src/bulletin/*.cpp src/platform/posix/*.cpp 2>/dev/null;
  ls src/platform/*.cpp 2>/dev/null || true)
echo "Building the library for fuzzing in $BUILD ..."
# One object per source, compiled in parallel.
printf '%s\n' $SOURCES | xargs -P "$JOBS" -I{} sh -c \
  '$1 $2 -fsanitize=fuzzer-no-link $3 -c "$4" -o "$5/obj/$(echo "$4" | tr / _).o" || exit 255' \
  sh "$CXX" "$FLAGS" "$INCLUDES" {} "$BUILD"
OBJECTS=""
for src in $SOURCES; do OBJECTS="$OBJECTS $BUILD/obj/$(echo "$src" | tr / _).o"; done

for target in $TARGETS; do
  echo "Building ${target}_fuzzer ..."
  # shellcheck disable=SC2086
  $CXX $FLAGS -fsanitize=fuzzer $INCLUDES "fuzz/${target}_fuzzer.cpp" $OBJECTS \
    -o "$BUILD/${target}_fuzzer"
done

# --- run ---------------------------------------------------------------------
echo "Running each target for $SECONDS_EACH seconds: $TARGETS"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The whole-run target makes its files in a temporary directory; a memory
# file system keeps that fast where there is one.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
# FUZZ_WORKERS above 1 runs that many processes per target (libFuzzer's
# fork mode), sharing the target's corpus.
WORKERS=${FUZZ_WORKERS:-1}
case $WORKERS in ''|*[!0-9]*|0) echo "fuzz/run.sh: FUZZ_WORKERS must be 1 or more" >&2; exit 2 ;; esac
FORK=""
[ "$WORKERS" -gt 1 ] && FORK="-fork=$WORKERS"
pids=""
for target in $TARGETS; do
  mkdir -p "$BUILD/corpus/$target"
  (
    started=$(date +%s)
    # A run exits with status 0 only when it found nothing.
    # shellcheck disable=SC2086
    if "$BUILD/${target}_fuzzer" $FORK -max_total_time="$SECONDS_EACH" -timeout=20 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$BUILD/${target}-" \
        "$BUILD/corpus/$target" "$ROOT/fuzz/corpus/$target" >"$BUILD/${target}.log" 2>&1; then
      result=0
    else
      result=1
    fi
    echo "$result $(( $(date +%s) - started ))" >"$BUILD/${target}.status"
  ) &
  pids="$pids $!"
done
# shellcheck disable=SC2086
wait $pids

status=0
for target in $TARGETS; do
  read -r result took <"$BUILD/${target}.status"
  # The last progress line of libFuzzer begins with "#" and the number of
  # inputs run so far (all workers together in fork mode).
  runs=$(grep -E '^#[0-9]+' "$BUILD/${target}.log" | tail -n 1 | sed 's/^#\([0-9]*\).*/\1/')
  if [ "$result" = 0 ]; then
    echo "$target: no finding, ${runs:-?} executions in $took seconds"
  else
    echo "$target: FINDING, see $BUILD/${target}.log and $BUILD/${target}-*"
    status=1
  fi
done
exit $status
