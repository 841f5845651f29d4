# The README's commands. Every target sets the machine up first (idempotent).
SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c

BUILD := build
VENV := .venv
PYTHON := $(VENV)/bin/python
JOBS ?= $(shell nproc)
export STANDIN_ENGINE_DIR := $(abspath $(BUILD)/engine)
# Limits per test case, generous for a 2-core machine and a sanitizer build: a hang fails with its
# stacks (pytest prints every thread's) instead of running until CI gives up.
CTEST := ctest --output-on-failure -j$(JOBS) --timeout 300
PYTEST := $(PYTHON) -m pytest -q --timeout=300 --timeout-method=thread

.PHONY: all setup build test format format-check demo bench bench-check asan tsan setup-windows test-windows clean

all: build

setup:
	bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DPython_EXECUTABLE=$(abspath $(PYTHON))
	cmake --build $(BUILD) -j$(JOBS)
	$(PYTHON) -m pip install -q --disable-pip-version-check --no-build-isolation --no-deps .

test: build format-check
	$(CTEST) --test-dir $(BUILD)
	$(PYTEST) tests/python

CXX_SOURCES = git ls-files -z '*.cpp' '*.h'

format: setup
	$(CXX_SOURCES) | xargs -0 $(VENV)/bin/clang-format -i

format-check: setup
	$(CXX_SOURCES) | xargs -0 $(VENV)/bin/clang-format --dry-run --Werror

demo: build
	$(PYTHON) examples/demo.py

# The transfer benchmark runs the installed module on BENCH_ROWS rows (default 10,000,000); it takes minutes.
bench: build
	$(BUILD)/bench/bench_engine
	$(BUILD)/bench/bench_io_handler
	$(PYTHON) bench/transfer_bench.py --floor $(BUILD)/bench/bench_floor

# The transfer benchmark's correctness checks on a small table: it exits non-zero on wrong data;
# its figures mean nothing at this size.
BENCH_CHECK_ROWS := 20000
bench-check: build
	BENCH_ROWS=$(BENCH_CHECK_ROWS) $(PYTHON) bench/transfer_bench.py --floor $(BUILD)/bench/bench_floor

# Both suites under AddressSanitizer and UndefinedBehaviorSanitizer, in their own build folder: the
# C++ tests, then pytest against the module and stand-in built there. The module is reached through
# PYTHONPATH from a folder holding only it, ahead of the one installed in .venv, which stays as it
# is. The interpreter is not instrumented, so the runtime is preloaded (where the build's compiler
# has it), and libstdc++ with it, or ASan cannot find the real __cxa_throw. REZEZEZ_SANITIZER_RUN
# skips the one test that reads the installed module's file.
ASAN_BUILD := $(BUILD)-asan
ASAN_MODULE_DIR := $(ASAN_BUILD)/python
asan: setup
	cmake -S . -B $(ASAN_BUILD) -DPython_EXECUTABLE=$(abspath $(PYTHON)) -DREZEZEZ_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 $(CTEST) --test-dir $(ASAN_BUILD)
	rm -rf $(ASAN_MODULE_DIR) && mkdir -p $(ASAN_MODULE_DIR)
	module=$$(ls $(abspath $(ASAN_BUILD))/module/rezezez_ado.*.so) && ln -s "$$module" $(ASAN_MODULE_DIR)/
	cxx=$$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' $(ASAN_BUILD)/CMakeCache.txt); preload=""; \
	for lib in libasan.so libstdc++.so; do \
	  path=$$(realpath -e "$$("$$cxx" -print-file-name=$$lib)") || { echo "asan: $$lib not found" >&2; exit 1; }; \
	  preload="$$preload $$path"; \
	done; \
	PYTHONPATH=$(abspath $(ASAN_MODULE_DIR)) STANDIN_ENGINE_DIR=$(abspath $(ASAN_BUILD)/engine) \
	  REZEZEZ_SANITIZER_RUN=1 PYTHONMALLOC=malloc LD_PRELOAD="$${preload# }" ASAN_OPTIONS=detect_leaks=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 $(PYTEST) tests/python

# The C++ suites whose cases start threads (ctest label "threads") under ThreadSanitizer, in their
# own build folder: only those suites, the libraries they link and the stand-in builds they load
# are built, never the module. A report ends the case's process with an error, which fails it. The
# cases, and the listings of them, run with address randomisation off: GCC 12's runtime expects a
# fixed memory layout and stops with "unexpected memory mapping" on kernels set to randomise more
# address bits than it allows for (vm.mmap_rnd_bits of 32, for one); so every suite lists its cases
# at test time, under setarch, not in the build. TSAN_SETARCH= (empty) runs them with it, for a
# container that refuses setarch.
TSAN_BUILD := $(BUILD)-tsan
TSAN_SETARCH ?= setarch x86_64 --addr-no-randomize
tsan: setup
	cmake -S . -B $(TSAN_BUILD) -DPython_EXECUTABLE=$(abspath $(PYTHON)) -DREZEZEZ_SANITIZE_THREAD=ON \
	  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target thread_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_SETARCH) $(CTEST) --test-dir $(TSAN_BUILD) -L '^threads$$'

# The interface library, the stand-in engine's DLLs, the module's sources that need neither Python
# nor Arrow, and their tests, cross-built for Windows with mingw-w64 and run under wine64, each test
# case in its own process; the sources that need Arrow are checked against the wheel's headers.
# WINE_SETARCH=OFF runs wine with address randomisation, for a container that refuses to turn it
# off (the configuration says so when it does).
WINE_SETARCH ?= ON
setup-windows:
	bash scripts/setup-windows.sh

test-windows: setup setup-windows
	cmake -S . -B $(BUILD)-windows -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/mingw-w64.cmake) \
	  -DPython_EXECUTABLE=$(abspath $(PYTHON)) -DREZEZEZ_WINE_SETARCH=$(WINE_SETARCH)
	cmake --build $(BUILD)-windows -j$(JOBS)
	ctest --test-dir $(BUILD)-windows --output-on-failure -j$(JOBS) --timeout 120

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BUILD)-windows
