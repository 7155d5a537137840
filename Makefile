# The two set-up commands: `make run ARGS="..."` and `make test`.
# Both install what is missing and configure with CMake + Ninja; `make run` (and `make build`) then
# build the two programs only, `make test` everything (the tests, their modules and fuzz smokes).

BUILD_DIR ?= build
ASAN_DIR  ?= build-asan
TSAN_DIR  ?= build-tsan
BUILD_TYPE ?= Release
ARGS ?=
# The build's parallel jobs (`make run JOBS=4`): passed to cmake --build as -j; empty, Ninja's own.
JOBS ?=
JOBS_FLAG := $(if $(JOBS),-j $(JOBS))

PROGRAMS := quillrun quillrun-modtool

.PHONY: all deps configure build build-all run test test-asan test-asan-subset test-tsan bench fuzz clean

all: build

deps:
	@bash tools/setup.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) --target $(PROGRAMS) $(JOBS_FLAG)

build-all: configure
	cmake --build $(BUILD_DIR) $(JOBS_FLAG)

run: build
	./$(BUILD_DIR)/quillrun $(ARGS)

test: build-all
	bash tools/run-tests.sh $(BUILD_DIR)

# The sanitizer builds compile the product module's translated C of $(BUILD_DIR), which makes it
# (the same text in every build: the wasm32 compile's flags are fixed) rather than compiling the
# game to wasm32 and translating it a second time.
ASAN_CONFIGURE = cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQR_SANITIZE=ON \
  -DQR_GAME_C_FROM=$(abspath $(BUILD_DIR))
test-asan: configure
	$(ASAN_CONFIGURE)
	cmake --build $(ASAN_DIR) $(JOBS_FLAG)
	bash tools/run-tests.sh $(ASAN_DIR)

# A named subset under AddressSanitizer + UBSan, one case of each fault class found so far: the
# per-thread rings and the guest C library's tests (storage never freed, undefined behaviour in
# a fixture), one GL test (Mesa's own leaks kept by their library), the product module's entry
# tests (one ends the run from inside a clock hook: nothing may live only on the abandoned game
# stack), and a run of the game with the speedrun mod (state unregistered at exit after its
# registry's end). The whole of `make test-asan` is far over the CI's time on two cores
# (docs/module.md).
ASAN_SUBSET_TARGETS := kernel_tests gl_tests product_module_tests quillrun qr-title-disc
ASAN_SUBSET_TESTS := ^(RingLog|RingDecoder|GuestLibc)[A-Za-z]*\.|^UtilityProgramsTest\.ScanoutWritesOpaqueAlpha$$|^ProductModule\.Entry
test-asan-subset: configure
	$(ASAN_CONFIGURE)
	cmake --build $(ASAN_DIR) --target $(ASAN_SUBSET_TARGETS) $(JOBS_FLAG)
	bash tools/run-tests.sh $(ASAN_DIR) -R '$(ASAN_SUBSET_TESTS)'
	rm -rf $(ASAN_DIR)/subset && mkdir -p $(ASAN_DIR)/subset/cards
	$(ASAN_DIR)/tests/qr-title-disc $(ASAN_DIR)/subset/title.iso
	SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy QR_NO_RESPAWN=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan-suppressions.txt \
	  $(ASAN_DIR)/quillrun --iso $(ASAN_DIR)/subset/title.iso --mod speedrun --stop-at 5 \
	  --config none --mc-dir $(ASAN_DIR)/subset/cards --no-audio

# The threaded tests (the disc reader thread and its neighbours, the renderer's thread and build
# pool and its frame-rate changes, the GIF drain thread, the guest kernel model, the movie thread and its decoder, the audio
# service's real-time mixing, music and sections, the audio pull ring, sample landing) under
# ThreadSanitizer, on SDL's dummy audio driver.
TSAN_FILTER ?= Reader*:ReadAhead*:Card*:Bench*:Census*:LinkAhead*:ChunkLog*:Jobs*:GfxBuildPool*:GfxRenderThread*:RateSwitches*:GfxState*:Expansion*:MovieThread*:PlayerTest*:AudioTest*:MusicTest*:ProgressiveMusicTest*:SectionTest*
TSAN_ENGINE_FILTER ?= GifArbiter*:GifDrainThread*:AudioPullRing*
TSAN_TITLE_FILTER ?= SampleLanding*
KERNEL_TSAN_FILTER ?= *
TSAN_RUN = SDL_AUDIODRIVER=dummy QR_NO_RESPAWN=1 TSAN_OPTIONS=halt_on_error=1
test-tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQR_TSAN=ON
	cmake --build $(TSAN_DIR) --target hle_tests engine_tests kernel_tests title_tests
	$(TSAN_RUN) ./$(TSAN_DIR)/tests/hle_tests --gtest_filter='$(TSAN_FILTER)'
	$(TSAN_RUN) ./$(TSAN_DIR)/tests/engine_tests --gtest_filter='$(TSAN_ENGINE_FILTER)'
	$(TSAN_RUN) ./$(TSAN_DIR)/tests/title_tests --gtest_filter='$(TSAN_TITLE_FILTER)'
	$(TSAN_RUN) ./$(TSAN_DIR)/tests/kernel_tests --gtest_filter='$(KERNEL_TSAN_FILTER)'

bench: configure
	cmake --build $(BUILD_DIR) --target benchmarks

# libFuzzer runs of every fuzz target (clang-14), FUZZ_SECONDS each, over a corpus of the target's
# seeds (written by its stand-alone build in $(BUILD_DIR), from the project's fixture writers) with
# a -max_len that fits its format (the same build says which). An input that takes more than
# FUZZ_TIMEOUT seconds is a crash (libFuzzer's own bound is 1,200).
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TIMEOUT ?= 1
fuzz: configure
	cmake --build $(BUILD_DIR) --target fuzzers
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQR_FUZZ=ON \
	  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined"
	cmake --build $(FUZZ_DIR) --target fuzzers
	for f in $(FUZZ_DIR)/tests/fuzz/*_fuzz; do \
	  n=$$(basename $$f); smoke=$(BUILD_DIR)/tests/fuzz/$$n; corpus=$(FUZZ_DIR)/corpus/$$n; \
	  mkdir -p $$corpus && $$smoke --write-seeds $$corpus || exit 1; \
	  echo "== $$n (max_len $$($$smoke --max-len))"; \
	  $$f $$corpus -max_len=$$($$smoke --max-len) -max_total_time=$(FUZZ_SECONDS) \
	    -timeout=$(FUZZ_TIMEOUT) || exit 1; \
	done

# `make run` plays from $(BUILD_DIR), the game folder: the player's data folder (userdata), a
# portable settings file, memory cards and mods beside the game, and the remembered disc image
# survive `make clean`; everything else built goes.
PLAYER_FILES := userdata orvo.ini memcards mods disc-image.txt
clean:
	@if [ -d $(BUILD_DIR) ]; then \
	  find $(BUILD_DIR) -mindepth 1 -maxdepth 1 $(foreach f,$(PLAYER_FILES),! -name '$(f)') -exec rm -rf {} +; \
	  rmdir $(BUILD_DIR) 2>/dev/null || true; \
	fi
	rm -rf $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)
