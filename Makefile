# A thin front to CMake. Each target installs the Debian packages that it lacks.
# LAG_WERROR=ON in the environment makes warnings errors.

TOOLS = g++ cmake ninja-build
SOURCES = $(shell find benchmarks examples generator model platform src-includes tests \
                       -name '*.cpp' -o -name '*.h')

.PHONY: demo test bench format check-format clean

demo:
	@scripts/need $(TOOLS)
	cmake --preset release
	cmake --build build/release
	build/release/bin/lag-demo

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

format:
	@scripts/need clang-format-14
	@clang-format-14 -i $(SOURCES)

check-format:
	@scripts/need clang-format-14
	@clang-format-14 --dry-run --Werror $(SOURCES)

clean:
	rm -rf build
