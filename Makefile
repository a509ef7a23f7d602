# Thin wrapper over CMake.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all build run test bench check-asan clean

all: build

build:
	@cmake -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/tovdos

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Release build; the micro benchmarks, then tovdos beside dash, bash and GNU ls.
bench:
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTOVDOS_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	build-bench/bench/micro_bench
	build-bench/bench/peer_bench --tovdos build-bench/tovdos

check-asan:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOVDOS_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-bench build-asan
