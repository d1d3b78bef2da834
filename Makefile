# Top-level commands. `make run` builds XFERSUM and runs it on the demo
# board laid out afresh under build/demo/; `make test` builds and runs every
# test through ctest. Both first check (and on a fresh machine install)
# what they need, in one round. `make install` and `make uninstall` put the
# program, its manual page and its copyright file under $(PREFIX) (and
# $(DESTDIR), for staging) and take them away again; `make deb` builds the
# Debian package in $(BUILD_DIR).
# `make windows` cross-builds build-windows/xfersum.exe, and `make
# test-windows` runs the Windows build's tests under Wine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_TYPE ?= Release
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build run test test-sanitize test-tsan windows test-windows bench bench-scan prerequisites clean install uninstall deb

all: build

# What the prerequisites script checks: the build's tools, for the package
# the packaging tools as well, and for the test targets (and every target
# they build first) the packaging and test tools.
PREREQUISITES_FOR ?= build
test test-sanitize test-tsan: PREREQUISITES_FOR = test
deb: PREREQUISITES_FOR = deb

prerequisites:
	@sh scripts/prerequisites.sh $(PREREQUISITES_FOR)

build: prerequisites
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@sh scripts/lay_out_demo.sh $(BUILD_DIR)/demo
	@cd $(BUILD_DIR)/demo && ../xfersum

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The files the install rules of CMakeLists.txt put under the prefix; the
# uncompressed manual page is what an older install left.
INSTALLED_FILES = bin/xfersum share/man/man1/xfersum.1.gz share/man/man1/xfersum.1 \
  share/doc/xfersum/copyright share/doc/xfersum/changelog.gz

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

uninstall:
	@for f in $(INSTALLED_FILES); do rm -f "$(DESTDIR)$(PREFIX)/$$f" || exit 1; done
	@if [ -d "$(DESTDIR)$(PREFIX)/share/doc/xfersum" ]; then rmdir "$(DESTDIR)$(PREFIX)/share/doc/xfersum"; fi

deb: build
	@cd $(BUILD_DIR) && cpack -G DEB

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer;
# any report fails the run.
SANITIZE_DIR ?= build-sanitize
test-sanitize: prerequisites
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DXFERSUM_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The tests of the threads that read and count the log's blocks, under
# ThreadSanitizer; any report fails the run.
TSAN_DIR ?= build-tsan
test-tsan: prerequisites
	@cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DXFERSUM_TSAN=ON >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target xfersum_tests
	@TSAN_OPTIONS=halt_on_error=1 $(TSAN_DIR)/xfersum_tests --gtest_filter='LogScanner.*:LogBlockCounts.*:LogCountingReader.*:BlockSize.*'

# The Windows build: mingw-w64 from this machine, statically linked. Its
# tests run under Wine, in a Wine prefix of the build directory's own,
# made once; the whole-run tests compare every file xfersum.exe writes
# with what the Linux build in $(BUILD_DIR) writes on a copy of the same
# board.
WINDOWS_DIR ?= build-windows
WINDOWS_CMAKE = cmake -S . -B $(WINDOWS_DIR) -Wno-dev -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DXFERSUM_LINUX_BINARY=$(abspath $(BUILD_DIR))/xfersum

windows: PREREQUISITES_FOR = windows
test-windows: PREREQUISITES_FOR = windows-test

windows: prerequisites
	@$(WINDOWS_CMAKE) >/dev/null
	@cmake --build $(WINDOWS_DIR) -j $(JOBS) --target xfersum

test-windows: build
	@$(WINDOWS_CMAKE) >/dev/null
	@cmake --build $(WINDOWS_DIR) -j $(JOBS)
	@test -d $(WINDOWS_DIR)/wine-prefix || { \
	  WINEPREFIX=$(abspath $(WINDOWS_DIR))/wine-prefix WINEDEBUG=-all wineboot -i >$(WINDOWS_DIR)/wineboot.log 2>&1 || \
	  { cat $(WINDOWS_DIR)/wineboot.log; rm -rf $(WINDOWS_DIR)/wine-prefix; exit 1; }; }
	@cd $(WINDOWS_DIR) && ctest --output-on-failure -j $(JOBS)

# The benchmark: logs of about 10 MB, 100 MB and 1 GB in /tmp, XFERSUM
# timed beside wc -l and cat with fsync, a tiny board beside its bulletins
# written over again alone; prints the table (bench/README.md).
bench: build
	@cmake --build $(BUILD_DIR) --target bench_timed bench_rewrite >/dev/null
	@sh bench/run.sh $(BUILD_DIR)

# The scan benchmark: times the scan of a generated log of 100 MB with
# 3639 conferences, blocks in list order and shuffled.
bench-scan: prerequisites
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target scan_benchmark
	@$(BUILD_DIR)/scan_benchmark

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(WINDOWS_DIR)
