# Tavro Korvane — build, run and test. `make demo` and `make test` are all a newcomer needs.
SHELL := /bin/bash
BUILD ?= build
CMAKE_DIR := $(BUILD)/cmake
UI_DIST := $(abspath $(BUILD)/ui-dist)
HOST_BIN := $(CMAKE_DIR)/host/tavro-korvane
JOBS ?= $(shell nproc)
NODE_BIN := node_modules/.bin

.PHONY: all setup ui native build run demo demo-gateway gateway gateway-bundle test test-native test-ui test-browser test-fuzz-build fuzz-build check typecheck lint format bench fuzz clean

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

gateway: gateway-bundle
	node $(BUILD)/gateway/gateway.mjs $(GATEWAY_ARGS)

demo-gateway: native gateway-bundle
	bash scripts/demo-gateway.sh

typecheck: setup
	$(NODE_BIN)/tsc -p ui/data/tsconfig.json
	$(NODE_BIN)/tsc -p ui/tsconfig.json
	$(NODE_BIN)/tsc -p tsconfig.json

lint: setup
	$(NODE_BIN)/eslint --no-error-on-unmatched-pattern ui tools bench host gateway
	@if [ -f $(CMAKE_DIR)/compile_commands.json ]; then \
	  git ls-files 'host/src/*.cpp' 'tools/market-sim/*.cpp' ':!:*/platform/windows/*' \
	    | xargs -r clang-tidy -p $(CMAKE_DIR) --quiet; fi

check: typecheck
	$(NODE_BIN)/eslint --no-error-on-unmatched-pattern ui tools bench host gateway

format: setup
	git ls-files '*.cpp' '*.h' '*.hpp' | xargs -r clang-format -i
	$(NODE_BIN)/prettier --write --log-level warn ui tools bench gateway '*.ts' '*.js'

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

test: check native test-native test-ui test-browser test-fuzz-build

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

clean:
	rm -rf $(BUILD)
