# Top-level commands. `make run` builds XFERSUM and runs it on the demo
# board laid out afresh under build/demo/; `make test` builds and runs every
# test through ctest. Both first check (and on a fresh machine install)
# what they need.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_TYPE ?= Release

.PHONY: all build run test test-sanitize bench bench-scan prerequisites clean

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
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
