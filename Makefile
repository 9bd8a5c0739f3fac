# A thin front to CMake. Each target installs the Debian packages that it lacks.
# LAG_WERROR=ON in the environment makes warnings errors.
# FUZZ_SECONDS is how long `make fuzz` runs each target.

FUZZ_SECONDS ?= 15
TOOLS = g++ cmake ninja-build
SOURCES = $(shell find benchmarks examples generator model platform src-includes tests \
                       -name '*.cpp' -o -name '*.h')

.PHONY: demo test install-check tidy clang bench fuzz format check-format clean

demo:
	@scripts/need $(TOOLS)
	cmake --preset release
	cmake --build build/release
	build/release/bin/lag-demo

# Installs the release build into a scratch folder and uses it as another project would.
install-check: demo
	@scripts/need pkg-config binutils
	tests/install/check build/release

# The checks chosen in .clang-tidy, over the libraries, the generator and the examples.
tidy: demo
	@scripts/need clang-tidy-14
	run-clang-tidy-14 -p build/release -quiet -j $$(nproc) \
	  '/(platform|generator|examples|model|src-includes)/.*\.cpp$$'

# Everything, built with clang++ too, so that its warnings are seen.
clang:
	@scripts/need $(TOOLS) clang libgtest-dev libgmock-dev libbenchmark-dev
	cmake --preset clang
	cmake --build build/clang

test:
	@scripts/need $(TOOLS) libgtest-dev libgmock-dev
	cmake --preset test
	cmake --build build/test
	ctest --test-dir build/test --parallel $$(nproc) --output-on-failure --no-tests=error

bench:
	@scripts/need $(TOOLS) libbenchmark-dev
	cmake --preset release -DLAG_BENCHMARKS=ON
	cmake --build build/release
	build/release/bin/lag-benchmark $(BENCH_FLAGS)

# The corpus grows from run to run. An input that fails is kept as build/fuzz/<target>-*.
# The entropic schedule is off: with this many features it takes three quarters of the time.
fuzz:
	@scripts/need $(TOOLS) clang libclang-rt-dev
	cmake --preset fuzz
	cmake --build build/fuzz
	build/fuzz/bin/lag-fuzz-seeds build/fuzz/corpus
	for target in reader parser; do \
	  build/fuzz/bin/lag-fuzz-$$target -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -timeout=20 \
	    -malloc_limit_mb=64 -entropic=0 -verbosity=0 -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/$$target- build/fuzz/corpus/$$target || exit; \
	done

format:
	@scripts/need clang-format-14
	@clang-format-14 -i $(SOURCES)

check-format:
	@scripts/need clang-format-14
	@clang-format-14 --dry-run --Werror $(SOURCES)

clean:
	rm -rf build
