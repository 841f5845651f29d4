# The README's commands. Every target sets the machine up first (idempotent).
SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c

BUILD := build
VENV := .venv
PYTHON := $(VENV)/bin/python
JOBS ?= $(shell nproc)
export STANDIN_ENGINE_DIR := $(abspath $(BUILD)/engine)

.PHONY: all setup build test format format-check demo bench asan setup-windows test-windows clean

all: build

setup:
	bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DPython_EXECUTABLE=$(abspath $(PYTHON))
	cmake --build $(BUILD) -j$(JOBS)
	$(PYTHON) -m pip install -q --disable-pip-version-check --no-build-isolation --no-deps .

test: build format-check
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	$(PYTHON) -m pytest -q tests/python || { rc=$$?; [ $$rc -eq 5 ] || exit $$rc; }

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

# The C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer, in their own build folder.
asan: setup
	cmake -S . -B $(BUILD)-asan -DPython_EXECUTABLE=$(abspath $(PYTHON)) -DREZEZEZ_SANITIZE=ON
	cmake --build $(BUILD)-asan -j$(JOBS)
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --test-dir $(BUILD)-asan --output-on-failure -j$(JOBS)

# The interface library, the stand-in engine's DLLs, the module's sources that need neither Python
# nor Arrow, and their tests, cross-built for Windows with mingw-w64 and run under wine64, each test
# case in its own process; the sources that need Arrow are checked against the wheel's headers.
setup-windows:
	bash scripts/setup-windows.sh

test-windows: setup setup-windows
	cmake -S . -B $(BUILD)-windows -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/mingw-w64.cmake) \
	  -DPython_EXECUTABLE=$(abspath $(PYTHON))
	cmake --build $(BUILD)-windows -j$(JOBS)
	ctest --test-dir $(BUILD)-windows --output-on-failure -j$(JOBS) --timeout 120

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-windows
