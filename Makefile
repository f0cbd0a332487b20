# The entry points of the project; see README.md.
BUILD   ?= build
RELEASE := $(BUILD)/release
TESTDIR := $(BUILD)/test
BIN     := $(RELEASE)/apps/file-explorer/file-explorer
SHOTS   := $(BUILD)/shots
JOBS    ?= $(shell nproc)
FUZZ_SECONDS ?= 30

.PHONY: deps release run install test shot bench fuzz deb package-test clean

deps:
	@bash scripts/install-deps

release: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

# Opens the window; without a display it renders the demo scenes that show content instead.
DEMO_SCENES := thumbnails sync history archive
run: release
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BIN) $(ARGS); \
	else \
	  echo "No display: rendering the demo scenes instead of opening a window."; \
	  for scene in $(DEMO_SCENES); do \
	    $(BIN) --shot $$scene --shot-out $(SHOTS)/$$scene.png || exit 1; \
	  done; \
	fi

# make install [PREFIX=/usr/local]: the programs, their manual pages, the desktop entry, the icon
# and the AppStream metadata, under PREFIX.
PREFIX ?= /usr/local
install: release
	@cmake --install $(RELEASE) --prefix $(PREFIX)

test: deps
	@cmake -S . -B $(TESTDIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVO_SANITIZE=ON -DKAVO_WERROR=ON >/dev/null
	@cmake --build $(TESTDIR) -j $(JOBS)
	@ctest --test-dir $(TESTDIR) --output-on-failure -j $(JOBS)

# make deb: the Debian package $(BUILD)/deb/file-explorer_VERSION-1_ARCH.deb from the release build's
# install rules; lintian checks it and an error fails the target.
DEB_DIR := $(BUILD)/deb
deb: release
	@bash packaging/build-deb.sh $(RELEASE) $(DEB_DIR)

# make package-test [MIRROR=url]: installs the package with apt-get into a fresh Debian 12 root made
# from the package mirror, runs it there and removes it again; takes minutes and needs root.
package-test: deb
	@bash packaging/package-test.sh "$$(ls $(DEB_DIR)/file-explorer_*.deb)" $(MIRROR)

# make shot SCENE=name [SIZE=WxH] [DIR=folder]
shot: release
	@test -n "$(SCENE)" || { echo "usage: make shot SCENE=name [SIZE=WxH] [DIR=folder]"; exit 2; }
	@$(BIN) --shot $(SCENE) --shot-out $(SHOTS)/$(SCENE).png $(if $(SIZE),--size $(SIZE)) $(if $(DIR),--path $(DIR))

bench: deps
	@cmake -S . -B $(BUILD)/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)/bench -j $(JOBS)
	@BUILD_DIR=$(BUILD)/bench bash bench/run

# make fuzz [FUZZ_SECONDS=30] [FUZZ_TARGETS="trash_info zoom"]: builds the libFuzzer targets with
# clang and runs each for FUZZ_SECONDS; a crash, leak or timeout fails and names its reproducer.
fuzz: deps
	@CC=clang-19 CXX=clang++-19 cmake -S . -B $(BUILD)/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++-19 -DKAVO_FUZZ=ON >/dev/null
	@cmake --build $(BUILD)/fuzz -j $(JOBS)
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_TARGETS="$(FUZZ_TARGETS)" bash scripts/run-fuzz $(BUILD)/fuzz

clean:
	rm -rf $(BUILD)
