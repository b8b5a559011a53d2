# Tavro Korvane — build, run and test. `make demo` and `make test` are all a newcomer needs.
SHELL := /bin/bash
BUILD ?= build
CMAKE_DIR := $(BUILD)/cmake
UI_DIST := $(abspath $(BUILD)/ui-dist)
HOST_BIN := $(CMAKE_DIR)/host/tavro-korvane
JOBS ?= $(shell nproc)
NODE_BIN := node_modules/.bin

.PHONY: all setup ui native build run demo demo-gateway gateway gateway-bundle gateway-cluster test test-native test-ui test-browser check typecheck lint format bench fuzz clean package screenshot screenshots test-fuzz-build fuzz-build

all: build

setup:
	@bash scripts/setup.sh

ui: setup
	$(NODE_BIN)/vite build --logLevel warn

$(CMAKE_DIR)/build.ninja:
	cmake -S . -B $(CMAKE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_UI_DIST=$(UI_DIST)

native: ui $(CMAKE_DIR)/build.ninja
	cmake --build $(CMAKE_DIR) -j $(JOBS)

build: native

run: build
	$(HOST_BIN)

demo: build
	bash scripts/demo.sh

# Our market gateway. Options after GATEWAY_ARGS, e.g. GATEWAY_ARGS="--port 8787 --cors-origin http://127.0.0.1:5173"
# (`node build/gateway/gateway.mjs --help` lists them all).
GATEWAY_ARGS ?=
gateway-bundle: setup
	node gateway/build.mjs

# Each connection holds a descriptor: the soft open-file limit is raised to the hard one first.
gateway: gateway-bundle
	ulimit -n "$$(ulimit -Hn)" 2>/dev/null || true; node $(BUILD)/gateway/gateway.mjs $(GATEWAY_ARGS)

# Three instances sharing work through Redis, behind HAProxy at one address (port 8787).
gateway-cluster: gateway-bundle
	bash scripts/gateway-cluster.sh $(GATEWAY_ARGS)

demo-gateway: native gateway-bundle
	bash scripts/demo-gateway.sh

typecheck: setup
	$(NODE_BIN)/tsc -p ui/base/tsconfig.json
	$(NODE_BIN)/tsc -p ui/data/tsconfig.json
	$(NODE_BIN)/tsc -p ui/tsconfig.json
	$(NODE_BIN)/tsc -p tsconfig.json

# Formatting, the layer map, import rings, function size and complexity, and clang-tidy's
# checks (.clang-tidy) on the host: `make test` runs it first, so a breach fails the tests.
# clang-tidy reads the compile commands of the CMake configuration, which needs the UI bundle;
# the configuration is brought up to date first, since it also writes generated headers.
PRETTIER_PATHS := ui tools bench gateway '*.ts' '*.js'
TIDY_JOBS ?= $(JOBS)
lint: setup ui $(CMAKE_DIR)/build.ninja
	$(NODE_BIN)/prettier --check --log-level warn $(PRETTIER_PATHS)
	git ls-files '*.cpp' '*.h' '*.hpp' | xargs -r clang-format --dry-run -Werror
	$(NODE_BIN)/eslint --no-error-on-unmatched-pattern ui tools bench host gateway
	node tools/lint/importCycles.mjs
	cmake $(CMAKE_DIR) > /dev/null
	git ls-files 'host/src/*.cpp' ':(exclude)host/src/platform/windows/**' ':(exclude)host/src/platform/macos/**' \
	  | xargs -r -P $(TIDY_JOBS) -n 4 clang-tidy -p $(CMAKE_DIR) --quiet

check: typecheck lint

format: setup
	git ls-files '*.cpp' '*.h' '*.hpp' | xargs -r clang-format -i
	$(NODE_BIN)/prettier --write --log-level warn $(PRETTIER_PATHS)

test-native: native
	cd $(CMAKE_DIR) && ctest --output-on-failure -j $(JOBS)

# The market clock must give China time whatever the machine's zone.
test-ui: native gateway-bundle
	TZ=UTC $(NODE_BIN)/vitest run --project node
	TZ=America/New_York $(NODE_BIN)/vitest run --project node --passWithNoTests clock format
	TZ=Asia/Shanghai $(NODE_BIN)/vitest run --project node --passWithNoTests clock format

test-browser: native gateway-bundle
	$(NODE_BIN)/vitest run --project browser --passWithNoTests

# The fuzz target is built (not run) whenever clang is there, so it cannot rot unnoticed.
test-fuzz-build:
	@if command -v clang++ >/dev/null; then $(MAKE) --no-print-directory fuzz-build; \
	else echo "clang++ not found: the fuzz target was not built"; fi

test: lint typecheck native test-native test-ui test-browser test-fuzz-build

bench: native
	bash bench/run.sh

# A clang build of the fuzz targets alone, beside the main one (cmake/KorvaneFuzz.cmake).
FUZZ_DIR := $(BUILD)/fuzz
$(FUZZ_DIR)/build.ninja:
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DKORVANE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

fuzz-build: $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz: setup fuzz-build
	KORVANE_FUZZ_BUILD=$(FUZZ_DIR) bash scripts/fuzz.sh

# The Debian package, from a clean Release build of the host alone (its tests and tools stay
# out): $(BUILD)/package/tavro-korvane_<version>_amd64.deb. Release at -O2, Debian's level:
# GCC 12's -O3 raises false -Wrestrict alarms inside libstdc++'s string code.
PACKAGE_TREE := $(BUILD)/package-release
package: ui
	rm -rf $(PACKAGE_TREE)
	cmake -S . -B $(PACKAGE_TREE) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DKORVANE_UI_DIST=$(UI_DIST)
	cmake --build $(PACKAGE_TREE) -j $(JOBS) --target tavro-korvane korvane_icons
	cpack --config $(PACKAGE_TREE)/CPackConfig.cmake -B $(BUILD)/package
	@echo "Install it with: sudo apt install ./$$(ls $(BUILD)/package/*.deb | tail -n 1)"

# The README's picture, made again from the demo under Xvfb.
screenshot: native
	bash scripts/screenshot.sh

# The chart views before and after the engine change, and the intraday views, on the simulated
# market: docs/screenshots/ (tools/screenshots/). SCENES=name,… takes some of them.
screenshots: setup ui $(CMAKE_DIR)/build.ninja
	cmake --build $(CMAKE_DIR) -j $(JOBS) --target market-sim
	bash tools/screenshots/run.sh

clean:
	rm -rf $(BUILD)
