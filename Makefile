# make run · make test · make test-asan · make bench   (each runs scripts/setup first)
BUILD ?= build
ASAN_BUILD ?= build-asan
# The benchmarks build in Release in a folder of their own, so `make test` and `make run` keep theirs.
BENCH_BUILD ?= build-bench
# Repetitions of each benchmark program; with more than one the medians count (make bench BENCH_REPETITIONS=3).
BENCH_REPETITIONS ?= 1
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup run test test-asan bench clean

setup:
	@bash scripts/setup

# Builds the application and starts it (it takes no arguments; closing its window ends it unless a tray
# holds it).
run: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target mavo-pro-server
	$(BUILD)/bin/mavo-pro-server

test: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The multi-gigabyte file checks (label gross) prove sizes and memory, and the screenshot checks (label einmal)
# read pixels, which the sanitizers add nothing to: they run once, in `make test`. So do the runs of the whole
# program under Xvfb (Programm.*), judged by screenshots and run without the leak check: minutes each under
# the sanitizers; the code they drive is checked under them by the model, window and player tests.
test-asan: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMAVO_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -LE 'gross|einmal' -E '^MavoServerApp\.Programm\.'

# Every benchmark program, then the start-up and the comparisons with other programs, each to its end; figures
# beside their goals (bench/ziele), then what missed its goal and what failed.
bench: setup
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAVO_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	JOBS=$(JOBS) python3 bench/lauf $(BENCH_BUILD) $(BENCH_REPETITIONS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD)
