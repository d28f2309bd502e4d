# Two commands do everything on a fresh Debian machine:
#   make run    build, lay out the demo desk build/demo once (kept from then
#               on) and start the program in it
#   make test   build and run every test, then again under ASan+UBSan
#
# Other targets: build, demo (= demo-reset: the demo desk afresh), image,
# bench, fuzz, asan, deps, clean.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# Debian packages the build and the tests need.
PACKAGES = cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev \
           tmux python3 python3-dbfread python3-dbf clang libclang-rt-14-dev \
           nlohmann-json3-dev libpcre2-dev pkg-config

.PHONY: all run test build image demo demo-reset desk bench fuzz asan deps clean unit

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing || exit 1; \
	  else \
	    echo "Missing Debian packages. Run as root:"; \
	    echo "  apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The demo installation as this build makes it, build/demo-image: the tests
# copy it, the demo desk is laid out from it.
image: build
	cmake --build $(BUILD) --target demo -j $(JOBS)

# The demo desk build/demo: made from the image when it is missing, and then
# kept, with everything entered there (install/demo_desk.py says what it
# refreshes).  `make demo` (or `make demo-reset`) starts it afresh.
DESK = python3 install/demo_desk.py
desk: image
	@$(DESK) start $(BUILD)/demo-image $(BUILD)/demo

demo demo-reset: image
	@$(DESK) reset $(BUILD)/demo-image $(BUILD)/demo

# Without a printer command (lp) and without VOK_PRINTER, labels go to
# build/demo/PRINTER.TXT.
run: desk
	cd $(BUILD)/demo && if [ -z "$$VOK_PRINTER" ] && ! command -v lp >/dev/null 2>&1; then \
	  VOK_PRINTER="$$PWD/PRINTER.TXT"; export VOK_PRINTER; fi; ../bin/vok T

# Unit and integration tests (the tmux terminal tests among them), then the
# same suite built with the sanitizers.
test: desk
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) asan
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVOK_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cmake --build $(ASAN_BUILD) --target demo -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DVOK_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench -j $(JOBS)
	cmake --build $(BUILD)-bench --target run_benchmarks

# libFuzzer targets, each run for a bounded time (FUZZ_SECONDS).
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 15
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=Debug -DVOK_FUZZ=ON $(CMAKE_FLAGS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) cmake --build $(BUILD)-fuzz --target run_fuzzers -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BUILD)-bench $(BUILD)-fuzz
