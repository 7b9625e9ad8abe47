# Two commands do all the set-up on a fresh Debian 12 machine:
#   make demo   install what is missing, build, start the sandbox, open the window
#   make test   install what is missing, build, run every test through ctest
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Debian packages the build, the tests and the demo need.
PACKAGES := cmake g++ make ninja-build pkg-config ca-certificates tzdata \
	qt6-base-dev libcurl4-openssl-dev libxml2-dev libssl-dev \
	libgtest-dev libgmock-dev libbenchmark-dev \
	libcpp-httplib-dev libhowardhinnant-date-dev \
	python3 python3-zeep \
	fonts-dejavu-core fonts-dejavu-extra xvfb xauth imagemagick

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build test demo sandbox screenshot clean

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
	rm -rf $(BUILD)
