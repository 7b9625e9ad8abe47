# Two commands do all the set-up on a fresh Debian 12 machine:
#   make demo   install what is missing, build, start the sandbox, open the window
#               (PORT=N: the window built for port N and the sandbox there)
#   make test   install what is missing, build, run every test through ctest
#   make package   the Debian packages in build/packages/, checked by lintian
#                  and hardening-check
# and, each in a build directory of its own (CMakePresets.json):
#   make test-sanitize   the whole suite built with AddressSanitizer and UBSan
#   make bench           the benchmarks (RelWithDebInfo), printing their ratios
#   make fuzz            the libFuzzer targets (clang), each for FUZZ_SECONDS
#   make lint            the layout and the checks of .clang-format and .clang-tidy
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# make demo's port: the window's TAVRIK_PROVIDER_PORT and the sandbox's.
PORT ?= 1370

# Debian packages, by what needs them; each target installs only its own
# lists. The programs (make demo, make build-programs):
BUILD_PACKAGES := cmake g++ make ninja-build pkg-config ca-certificates tzdata scdoc dpkg-dev \
	qt6-base-dev libcurl4-openssl-dev libxml2-dev libssl-dev libboost-dev zlib1g-dev libbrotli-dev libsqlite3-dev nettle-dev
# make package: build-essential, which dpkg-buildpackage requires, debhelper
# for debian/, lintian, and devscripts' hardening-check.
PACKAGE_PACKAGES := build-essential debhelper dpkg-dev lintian devscripts
# make test, besides the programs' own: GoogleTest, the tests' time zones,
# zlib for the sandbox's compressed-body tests, fonts for the window on Qt's
# offscreen platform, the zeep interop test, the browser test, and the
# install and package tests (desktop-file-validate, appstreamcli,
# rsvg-convert for the icons; the Debian build and its checks above;
# autopkgtest for debian/tests; systemd's systemd-analyze for the unit),
# jq for the README's pipeline example, the shells whose completions
# are asked (bash-completion, zsh, fish), and the C library's locale sources
# (locales), from which the tests compile the regions tavrik's dates are
# checked in.
TEST_PACKAGES := libgtest-dev libgmock-dev libhowardhinnant-date-dev zlib1g-dev fonts-dejavu-core \
	python3 python3-zeep chromium chromium-driver python3-selenium \
	desktop-file-utils appstream librsvg2-bin $(PACKAGE_PACKAGES) autopkgtest systemd jq \
	bash-completion zsh fish locales
# make bench: Google Benchmark, the peer toolkit (its code generators and
# runtime), valgrind (callgrind counts a call's instructions), perf, the
# curl program that the command-line client is measured beside, and the
# servers the sandbox is measured beside: canned servers on Boost.Beast and
# cpp-httplib, and nginx.
BENCH_PACKAGES := libbenchmark-dev gsoap libgsoap-dev valgrind linux-perf curl libboost-dev libcpp-httplib-dev \
	nginx-light
# make fuzz: clang with its sanitizer runtimes.
FUZZ_PACKAGES := clang libclang-rt-14-dev libhowardhinnant-date-dev
# make screenshot: a virtual X server, its fonts and ImageMagick's import.
SCREENSHOT_PACKAGES := xvfb xauth imagemagick fonts-dejavu-core fonts-dejavu-extra
# make lint and make format.
LINT_PACKAGES := clang-format clang-tidy

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps deps-programs build build-programs test test-sanitize bench fuzz lint format demo demo-xvfb \
	sandbox screenshot package clean

all: build

# $(call install-missing,PACKAGES): installs only the packages that are
# missing; apt-get update runs only then. Another apt run holding the
# package lock (a second make in parallel, say) is waited for.
define install-missing
@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get -o DPkg::Lock::Timeout=900 update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $$missing; \
	fi
endef

deps-programs:
	$(call install-missing,$(BUILD_PACKAGES))

deps:
	$(call install-missing,$(BUILD_PACKAGES) $(TEST_PACKAGES))

# $(BUILD) is configured from the default preset. The programs alone need no
# test libraries, so make demo configures a new build without the tests and
# make test turns them on.
# PORT_SETTING (make demo's PORT) sets the window's port in the cache when
# it differs.
build-programs: deps-programs
	@[ -f $(BUILD)/build.ninja ] || cmake --preset default -B $(BUILD) -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	@[ -z "$(PORT_SETTING)" ] || grep -qx 'TAVRIK_PROVIDER_PORT:STRING=$(PORT_SETTING)' $(BUILD)/CMakeCache.txt || \
	  cmake -B $(BUILD) -DTAVRIK_PROVIDER_PORT=$(PORT_SETTING)
	cmake --build $(BUILD) -j $(JOBS) --target tavrikSoap tavrik-sandbox

build: deps
	@grep -Eqs '^BUILD_TESTING:[A-Z]+=ON$$' $(BUILD)/CMakeCache.txt || \
	  cmake --preset default -B $(BUILD) -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	@[ -f build-sanitize/build.ninja ] || cmake --preset sanitize $(CMAKE_FLAGS)
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# Benchmarks want an optimised build and a quiet machine; they print ratios
# and never fail on a timing. They use the tests' loopback servers, hence
# the test libraries.
bench:
	$(call install-missing,$(BUILD_PACKAGES) libgtest-dev libgmock-dev libhowardhinnant-date-dev $(BENCH_PACKAGES))
	@[ -f build-bench/build.ninja ] || cmake --preset bench $(CMAKE_FLAGS)
	cmake --build --preset bench -j $(JOBS)
	build-bench/bench/tavrik_bench --benchmark_color=false
	bench/instructions.sh build-bench/bench/tavrik_bench
	build-bench/bench/sandbox_load_bench
	build-bench/bench/durable_sends_bench
	build-bench/bench/tavrik_cli_bench

# Each fuzz target runs for FUZZ_SECONDS on a copy of its seed corpus (the
# description target also on the test descriptions in tests/data/wsdl); a
# crash, leak, hang or undefined behaviour stops it and fails the target.
# A target is named with its folder: its seeds are in <folder>/seeds/<target>,
# and the tokens of <folder>/<target>.dict, when there is one, go into its
# mutations.
FUZZ_SECONDS ?= 45
FUZZ_TARGETS := service/fuzz/fuzz_response service/fuzz/fuzz_date_time_text service/fuzz/fuzz_annotation \
  service/fuzz/fuzz_description sandbox/fuzz/fuzz_plain_request

fuzz:
	$(call install-missing,$(BUILD_PACKAGES) $(FUZZ_PACKAGES))
	@[ -f build-fuzz/build.ninja ] || cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	@for path in $(FUZZ_TARGETS); do \
	  target=$${path##*/}; folder=$${path%/*}; dict=; \
	  [ ! -f $$path.dict ] || dict=-dict=$$path.dict; \
	  corpus=build-fuzz/corpus/$$target; mkdir -p $$corpus build-fuzz/findings; \
	  cp -n $$folder/seeds/$$target/* $$corpus/ 2>/dev/null || true; \
	  if [ $$target = fuzz_description ]; then find tests/data/wsdl -type f -exec cp -n {} $$corpus/ \; ; fi; \
	  echo "== $$target ($(FUZZ_SECONDS) s)"; \
	  build-fuzz/$$path $$dict -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -artifact_prefix=build-fuzz/findings/$$target- -print_final_stats=1 $$corpus || exit 1; \
	done

# The layout of .clang-format and the checks of .clang-tidy, over every C++
# file of the project; `make format` applies the layout.
LINT_DIRS := service|console|presentation|cli|sandbox|tests|bench
lint: build
	$(call install-missing,$(LINT_PACKAGES))
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
	run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) "$$(pwd)/($(LINT_DIRS))/.*\.cpp$$"

format:
	$(call install-missing,clang-format)
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# First, before installing or building anything, checks for a display and a
# free port (and offers xvfb-run without a display). Then builds the window
# for PORT, starts the sandbox on it in the background, opens the window
# once the sandbox says it is listening (or stops with its reason), and
# stops the sandbox again when the window closes.
demo:
	@packaging/demo-preflight.sh $(PORT); status=$$?; \
	if [ $$status = 10 ]; then \
	  $(MAKE) --no-print-directory demo-xvfb PORT=$(PORT); exit $$?; \
	fi; \
	[ $$status = 0 ] || exit $$status; \
	$(MAKE) --no-print-directory build-programs PORT_SETTING=$(PORT) && \
	packaging/run-demo.sh $(BUILD)/sandbox/tavrik-sandbox $(BUILD)/console/tavrikSoap --port $(PORT)

demo-xvfb:
	$(call install-missing,xvfb xauth)
	xvfb-run -a $(MAKE) --no-print-directory demo PORT=$(PORT)

sandbox: build-programs
	$(BUILD)/sandbox/tavrik-sandbox

# Takes docs/window.png: the window under Xvfb.
screenshot: build-programs
	$(call install-missing,$(SCREENSHOT_PACKAGES))
	cmake --build $(BUILD) -j $(JOBS) --target window_preview
	console/screenshot.sh $(BUILD)

# The Debian packages, built from debian/ by dpkg-buildpackage in a copy of
# the tree, into $(BUILD)/packages/; a lintian warning or a missing
# hardening feature fails the target.
package:
	$(call install-missing,$(BUILD_PACKAGES) $(PACKAGE_PACKAGES))
	JOBS=$(JOBS) packaging/build-debian.sh $(BUILD)/packages
	packaging/check-debian.sh $(BUILD)/packages

clean:
	rm -rf $(BUILD) build-sanitize build-bench build-fuzz
