# SPDX-License-Identifier: BSD-2-Clause
# The two commands of the README: `make run` and `make test`.
# Both install what they need (scripts/install-deps.sh), configure and build.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

FUZZ_SECONDS ?= 60
FUZZ_SEED ?=
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/autotests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps build run test asan fuzz bench format clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DORVIA_WERROR=ON $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run-demo.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 60

# The test suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
# leaks of third-party libraries are suppressed in autotests/lsan.supp.
asan: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DORVIA_SANITIZE=ON -DORVIA_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --timeout 300

# Every fuzz target for FUZZ_SECONDS (clang, libFuzzer); see fuzz/README.md.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DORVIA_FUZZ=ON -DORVIA_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz-targets
	@FUZZ_SEED=$(FUZZ_SEED) bash scripts/fuzz.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

bench:
	@bash scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DORVIA_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench -j $(JOBS)
	@bash bench/run-all.sh $(BUILD)-bench

# The translation template $(BUILD)/po/orvia.pot, extracted by Messages.sh as KDE's scripts run it.
pot: deps
	@bash scripts/extract-messages.sh $(BUILD)/po

format:
	cmake --build $(BUILD) --target clang-format

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-fuzz
