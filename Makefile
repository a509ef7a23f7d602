# Thin wrapper over CMake.
BUILD ?= build
JOBS  ?= $(shell nproc)

PREFIX  ?= /usr/local
DESTDIR ?=
# ON in CI: any compiler warning fails the build.
WERROR  ?= OFF

.PHONY: all build run test bench check-asan check-clang check-valgrind fuzz clean install uninstall \
  package docs-images

all: build

# What a build lacks is installed first (as root; otherwise the command to run is named).
DEPS = bash .ci/deps

build:
	@$(DEPS) test
	@cmake -S . -B $(BUILD) -DTOVDOS_TESTS=ON -DTOVDOS_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program, without the test libraries. The build log goes to a file
# (shown when the build fails), since the shell clears the screen as it starts.
run:
	@$(DEPS) shell
	@mkdir -p $(BUILD)
	@if cmake -S . -B $(BUILD) -DTOVDOS_TESTS=OFF >$(BUILD)/run.log 2>&1 && \
	    cmake --build $(BUILD) -j $(JOBS) --target tovdos >>$(BUILD)/run.log 2>&1; then \
	  echo "built $(BUILD)/tovdos (log in $(BUILD)/run.log)"; \
	else cat $(BUILD)/run.log; exit 1; fi
	@$(BUILD)/tovdos

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The pictures of doc/images/, drawn again from what the shell shows in a
# terminal; the test Pictures/DocImages fails while they differ.
docs-images: build
	TOVDOS_WRITE_IMAGES=1 $(BUILD)/tests/pty/pty_tests --gtest_filter='Pictures/DocImages.*'

# Installing builds the program as needed but installs no packages: what
# the build lacks is for make run or make test to bring (or the user).
install:
	@cmake -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tovdos
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what make install with the same PREFIX and DESTDIR put in place:
# the list comes from installing into a scratch directory.
uninstall:
	@cmake -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tovdos
	@stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	  DESTDIR="$$stage" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null && \
	  (cd "$$stage" && find . ! -type d) | while IFS= read -r f; do rm -fv "$(DESTDIR)$${f#.}"; done
	@rmdir "$(DESTDIR)$(PREFIX)/share/doc/tovdos/images" "$(DESTDIR)$(PREFIX)/share/doc/tovdos" 2>/dev/null || true

# A Debian package of the same files under /usr, in $(BUILD)/.
package:
	@cmake -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tovdos
	cd $(BUILD) && cpack -G DEB

# Release build; the micro benchmarks, then tovdos beside dash, bash and GNU ls.
bench:
	@$(DEPS) test
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTOVDOS_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	build-bench/bench/micro_bench
	build-bench/bench/peer_bench --tovdos build-bench/tovdos

# Built with clang++ where it can build with the sanitizers, so that this one
# build also holds the code to clang's warnings.
check-asan:
	@$(DEPS) test
	@cxx=; if command -v clang++ >/dev/null && echo 'int main(){}' | \
	  clang++ -x c++ -fsanitize=address,undefined -o /dev/null - 2>/dev/null; then \
	  cxx=-DCMAKE_CXX_COMPILER=clang++; fi; \
	cmake -S . -B build-asan $$cxx -DTOVDOS_TESTS=ON -DCMAKE_BUILD_TYPE=Debug -DTOVDOS_SANITIZE=ON \
	  -DTOVDOS_WERROR=$(WERROR) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# Everything built again with clang++, warnings as errors (where clang++ is installed).
check-clang:
	@if command -v clang++ >/dev/null; then \
	  cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ -DTOVDOS_TESTS=ON -DTOVDOS_STATIC=OFF \
	    -DTOVDOS_WERROR=ON >/dev/null && cmake --build build-clang -j $(JOBS); \
	else echo "clang++ is not installed: the clang build is left out"; fi

# The end-to-end cases with tovdos under valgrind: any memory error or
# definite leak fails the case.
# libc's clean-up would run in forked children too and move the offset of a
# script file they share with the shell, so it is off.
VALGRIND ?= valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
  --run-libc-freeres=no --run-cxx-freeres=no
# Under valgrind argv[0] is the program's path, the environment holds
# valgrind's own variables and /proc/PID/exe is valgrind: cases that show
# or run these are left out.
VALGRIND_EXCLUDE ?= set-environment|invoke-by-programs|login-argv0|option-f-missing|option-unknown|option-long-unknown|startup-program-dir|temp-signals|shared-output-order|file-size-limit|utf8-long-piped-line
# (A dynamic tovdos: valgrind cannot follow the heap of a static program.)
check-valgrind:
	@$(DEPS) test
	@cmake -S . -B build-valgrind -DTOVDOS_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVDOS_STATIC=OFF >/dev/null
	@cmake --build build-valgrind -j $(JOBS) --target tovdos e2e_tests
	cd build-valgrind && TOVDOS_E2E_WRAPPER="$(VALGRIND)" ctest --output-on-failure -j $(JOBS) -R '/e2e/' \
	  -E '$(VALGRIND_EXCLUDE)'

# libFuzzer targets (clang): each runs FUZZ_SECONDS on its corpus; inputs
# that fail land in build-fuzz/crashes/TARGET/.
FUZZ_SECONDS ?= 30
FUZZ_TARGETS ?= $(notdir $(basename $(wildcard fuzz/fuzz_*.cpp)))
fuzz:
	@cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTOVDOS_FUZZ=ON -DTOVDOS_STATIC=OFF -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@set -e; for t in $(FUZZ_TARGETS); do \
	  name=$${t#fuzz_}; mkdir -p build-fuzz/corpus/$$name build-fuzz/crashes/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  build-fuzz/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -artifact_prefix=$(CURDIR)/build-fuzz/crashes/$$name/ -print_final_stats=1 \
	    $(CURDIR)/build-fuzz/corpus/$$name $(CURDIR)/fuzz/corpus/$$name 2>build-fuzz/$$name.log \
	    || { tail -40 build-fuzz/$$name.log; exit 1; }; \
	  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' build-fuzz/$$name.log; \
	done

clean:
	rm -rf $(BUILD) build-bench build-asan build-clang build-fuzz build-valgrind
