# Top-level commands. `make run` builds XFERSUM and runs it on the demo
# board laid out afresh under build/demo/; `make test` builds and runs every
# test through ctest. Both first check (and on a fresh machine install)
# what they need. `make windows` cross-builds build-windows/xfersum.exe, and
# `make test-windows` runs the Windows build's tests under Wine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_TYPE ?= Release

.PHONY: all build run test test-sanitize windows test-windows bench bench-scan prerequisites clean

all: build

prerequisites:
	@sh scripts/prerequisites.sh

build: prerequisites
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@sh scripts/lay_out_demo.sh $(BUILD_DIR)/demo
	@cd $(BUILD_DIR)/demo && ../xfersum

test: build
	@sh scripts/prerequisites.sh test
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer;
# any report fails the run.
SANITIZE_DIR ?= build-sanitize
test-sanitize: prerequisites
	@sh scripts/prerequisites.sh test
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DXFERSUM_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The Windows build: mingw-w64 from this machine, statically linked. Its
# tests run under Wine, in a Wine prefix of the build directory's own,
# made once; the whole-run tests compare every file xfersum.exe writes
# with what the Linux build in $(BUILD_DIR) writes on a copy of the same
# board.
WINDOWS_DIR ?= build-windows
WINDOWS_CMAKE = cmake -S . -B $(WINDOWS_DIR) -Wno-dev -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DXFERSUM_LINUX_BINARY=$(abspath $(BUILD_DIR))/xfersum

windows:
	@sh scripts/prerequisites.sh windows
	@$(WINDOWS_CMAKE) >/dev/null
	@cmake --build $(WINDOWS_DIR) -j $(JOBS) --target xfersum

test-windows:
	@sh scripts/prerequisites.sh windows windows-test
	@$(MAKE) --no-print-directory build
	@$(WINDOWS_CMAKE) >/dev/null
	@cmake --build $(WINDOWS_DIR) -j $(JOBS)
	@test -d $(WINDOWS_DIR)/wine-prefix || { \
	  WINEPREFIX=$(abspath $(WINDOWS_DIR))/wine-prefix WINEDEBUG=-all wineboot -i >$(WINDOWS_DIR)/wineboot.log 2>&1 || \
	  { cat $(WINDOWS_DIR)/wineboot.log; rm -rf $(WINDOWS_DIR)/wine-prefix; exit 1; }; }
	@cd $(WINDOWS_DIR) && ctest --output-on-failure -j $(JOBS)

# The benchmark: logs of about 10 MB, 100 MB and 1 GB in /tmp, XFERSUM
# timed beside wc -l, cat and an awk count; prints the table (bench/README.md).
bench: build
	@cmake --build $(BUILD_DIR) --target bench_timed >/dev/null
	@sh bench/run.sh $(BUILD_DIR)

# The scan benchmark: times the scan of a generated log of 100 MB with
# 3639 conferences, blocks in list order and shuffled.
bench-scan: prerequisites
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target scan_benchmark
	@$(BUILD_DIR)/scan_benchmark

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(WINDOWS_DIR)
