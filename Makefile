# Thin wrapper over CMake: `make run` builds everything and starts VELDRAKE,
# `make test` builds and runs every test (normal build, then sanitizers, then each fuzz target
# over its corpus); `make fuzz` fuzzes.
MAKEFLAGS  += --no-print-directory
BUILD      ?= build
BUILD_SAN  ?= build-sanitize
BUILD_FUZZ ?= build-fuzz
# Seconds `make fuzz` gives each fuzz target.
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# What building and running needs; `make run` installs only these.
BUILD_PACKAGES = cmake g++ make libncurses-dev
# What the tests add: the test framework, the terminals and tools they drive, the files they read.
TEST_PACKAGES  = libgtest-dev pkg-config libvterm-dev tmux mandoc groff-base dpkg-dev file tzdata less \
                 imagemagick imagemagick-6-doc libpython3.11-testsuite netpbm sox lintian \
                 clang libclang-rt-14-dev
# The peers of the idle and picker benchmarks: programs that wait for a key, and a file manager.
TEST_PACKAGES += dialog whiptail mc
# The print server the test page's tests start of their own (the scheduler, lp and the socket
# backend) and the client library's headers, without what the server recommends.
TEST_PACKAGES_NO_RECOMMENDS = cups libcups2-dev
# What `make package` needs beyond the build: CPack's Debian generator reads the programs' libraries.
PACKAGE_PACKAGES = dpkg-dev file
# The program directory of `make run`: kept by `make clean`, so definitions made there stay.
RUN_DIR    ?= run
PREFIX     ?= /usr/local

.PHONY: all programs run test deps test-deps bench clean install uninstall package fuzz fuzz-build fuzz-corpus terminals

# The programs alone, with the tests and benchmarks left out: what running and installing need.
programs: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Everything: the programs, the tests and the benchmarks.
all: deps test-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: programs
	@sh packaging/assemble-run-dir.sh $(BUILD) $(RUN_DIR)
	cd $(RUN_DIR) && ./veldrake

# DESTDIR is honoured by both: `make install DESTDIR=/tmp/stage PREFIX=/usr`.
install: programs
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall: programs
	@sh packaging/uninstall.sh $(BUILD) $(PREFIX)

# MAINTAINER='Name <address>' names the package's maintainer; without it, a placeholder. It
# reaches CMake through the environment, so that no character of it is read by the shell.
package: export VELDRAKE_MAINTAINER = $(MAINTAINER)
package: programs
	@sh tools/install-deps.sh $(PACKAGE_PACKAGES)
	cmake -S . -B $(BUILD) "-DPACKAGE_MAINTAINER=$$VELDRAKE_MAINTAINER" >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)/package >/dev/null
	@ls $(BUILD)/package/*.deb

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_TESTING=ON >/dev/null
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) fuzz-corpus

# The fuzz targets (fuzz/), built with clang for libFuzzer under Address/UB sanitizers.
fuzz-build: deps test-deps
	cmake -S . -B $(BUILD_FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DBUILD_TESTING=OFF -DFUZZ=ON >/dev/null
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets

# Each fuzz target over its corpus once: a crash found once stays found.
fuzz-corpus: fuzz-build
	cd $(BUILD_FUZZ) && ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS, side by side; fails when any of them found a fault.
fuzz: fuzz-build
	@sh fuzz/run-fuzzers.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

# The built editor in the terminals Linux users run (X terminals under Xvfb, tmux, GNU screen,
# xterm.js): a line per terminal and check. Installs what it drives; TERMINALS=kitty picks some.
terminals: programs
	@sh tests/terminals/run-terminals.sh $(BUILD)

bench: all
	@missed=""; for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || missed="$$missed $${b##*/}"; done; \
	if [ -n "$$missed" ]; then echo "Targets missed by:$$missed"; exit 1; fi; echo "Every benchmark met its targets."

deps:
	@sh tools/install-deps.sh $(BUILD_PACKAGES)

test-deps:
	@sh tools/install-deps.sh $(TEST_PACKAGES)
	@sh tools/install-deps.sh --no-install-recommends $(TEST_PACKAGES_NO_RECOMMENDS)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)
