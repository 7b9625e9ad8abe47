# Two commands do all the set-up on a fresh Debian 12 machine:
#   make demo   install what is missing, build, start the sandbox, open the window
#   make test   install what is missing, build, run every test through ctest
# and, each in a build directory of its own:
#   make test-sanitize   the whole suite built with AddressSanitizer and UBSan
#   make bench           the benchmarks (Release), printing their ratios
#   make fuzz            the libFuzzer targets (clang), each for FUZZ_SECONDS
#   make lint            the layout and the checks of .clang-format and .clang-tidy
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Debian packages the build, the tests, the demo, the benchmarks and fuzzing
# (clang and its sanitizer runtimes) and profiling (valgrind, perf) need.
PACKAGES := cmake g++ make ninja-build pkg-config ca-certificates tzdata \
	qt6-base-dev libcurl4-openssl-dev libxml2-dev libssl-dev \
	libgtest-dev libgmock-dev libbenchmark-dev \
	libcpp-httplib-dev libhowardhinnant-date-dev \
	clang libclang-rt-14-dev valgrind linux-perf \
	python3 python3-zeep \
	fonts-dejavu-core fonts-dejavu-extra xvfb xauth imagemagick

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build test test-sanitize bench fuzz lint format demo sandbox screenshot clean

all: build

# Installs only the packages that are missing; apt-get update runs only then.
deps:
	@missing=$$(for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
build-sanitize/build.ninja:
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRIK_SANITIZE=ON $(CMAKE_FLAGS)

test-sanitize: deps build-sanitize/build.ninja
	cmake --build build-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# Benchmarks want an optimised build and a quiet machine; they print ratios
# and never fail on a timing.
# The peer toolkit (its code generators and runtime) and callgrind, which
# counts the instructions of a call, are the benchmarks' own packages.
BENCH_PACKAGES := gsoap libgsoap-dev valgrind

bench: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_PACKAGES)"
	@[ -f build-bench/build.ninja ] || cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS) --target tavrik_bench
	build-bench/bench/tavrik_bench --benchmark_color=false
	bench/instructions.sh build-bench/bench/tavrik_bench

# Each fuzz target runs for FUZZ_SECONDS on a copy of its seed corpus (the
# description target also on the test descriptions in tests/data/wsdl); a
# crash, leak, hang or undefined behaviour stops it and fails the target.
FUZZ_SECONDS ?= 45
FUZZ_TARGETS := fuzz_response fuzz_date_time_text fuzz_annotation fuzz_description

build-fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIK_FUZZ=ON

fuzz: deps build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS)
	@for target in $(FUZZ_TARGETS); do \
	  corpus=build-fuzz/corpus/$$target; mkdir -p $$corpus build-fuzz/findings; \
	  cp -n service/fuzz/seeds/$$target/* $$corpus/ 2>/dev/null || true; \
	  if [ $$target = fuzz_description ]; then find tests/data/wsdl -type f -exec cp -n {} $$corpus/ \; ; fi; \
	  echo "== $$target ($(FUZZ_SECONDS) s)"; \
	  build-fuzz/service/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -artifact_prefix=build-fuzz/findings/$$target- -print_final_stats=1 $$corpus || exit 1; \
	done

# The layout of .clang-format and the checks of .clang-tidy, over every C++
# file of the project; `make format` applies the layout.
LINT_DIRS := service|console|presentation|cli|sandbox|tests|bench
lint: build
	@command -v clang-format >/dev/null && command -v run-clang-tidy >/dev/null || \
	  { $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends clang-format clang-tidy; }
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
	run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) "$$(pwd)/($(LINT_DIRS))/.*\.cpp$$"

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Starts the sandbox in the background, opens the window, and stops the
# sandbox again when the window closes.
demo: build
	@$(BUILD)/sandbox/tavrik-sandbox & pid=$$!; \
	trap 'kill $$pid 2>/dev/null' EXIT INT TERM; \
	sleep 0.3; \
	$(BUILD)/console/tavrikSoap

sandbox: build
	$(BUILD)/sandbox/tavrik-sandbox

# Takes docs/window.png: the window under Xvfb.
screenshot: build
	console/screenshot.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-sanitize build-bench build-fuzz
