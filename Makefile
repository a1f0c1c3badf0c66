# Thin wrapper over CMake: `make run` builds everything and starts VELDRAKE,
# `make test` builds and runs every test (normal build, then sanitizers).
MAKEFLAGS  += --no-print-directory
BUILD      ?= build
BUILD_SAN  ?= build-sanitize
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
APT_PACKAGES = cmake g++ make libgtest-dev libncurses-dev tmux libvterm-dev pkg-config \
               mandoc groff-base dpkg-dev imagemagick imagemagick-6-doc libpython3.11-testsuite
# The program directory of `make run`: kept by `make clean`, so definitions made there stay.
RUN_DIR    ?= run
PREFIX     ?= /usr/local

.PHONY: all run test deps bench clean install uninstall package

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: all
	@sh packaging/assemble-run-dir.sh $(BUILD) $(RUN_DIR)
	cd $(RUN_DIR) && ./veldrake

# DESTDIR is honoured by both: `make install DESTDIR=/tmp/stage PREFIX=/usr`.
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall: all
	@sh packaging/uninstall.sh $(BUILD) $(PREFIX)

package: all
	cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)/package >/dev/null
	@ls $(BUILD)/package/*.deb

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ctest --output-on-failure -j $(JOBS)

bench: all
	@missed=""; for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || missed="$$missed $${b##*/}"; done; \
	if [ -n "$$missed" ]; then echo "Targets missed by:$$missed"; exit 1; fi; echo "Every benchmark met its targets."

deps:
	@sh tools/install-deps.sh $(APT_PACKAGES)

clean:
	rm -rf $(BUILD) $(BUILD_SAN)
