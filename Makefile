# Wraps CMake: `make` builds, `make test` runs every test, `make run` starts the station
# on the simulated camera, `make viewer` opens the viewer on the same store, `make install`
# puts the programs, their manuals, desktop entries and icons under PREFIX (DESTDIR honoured).
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30
JOBS ?= 2
# Most tests wait on the capture's timers and on the programs they start more than they
# compute: twice as many tests as build jobs keep the processors busy.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all deps configure build test bench sanitize tsan fuzz run viewer install deb clean FORCE

all: build

deps:
	@scripts/install-deps

# UNITY=1 compiles the libraries in batches (UNITY_BUILD_FLAGS, below): faster from
# nothing, as in CI, slower to rebuild after an edit.
UNITY ?= 0
BUILD_FLAGS = $(strip $(CMAKE_FLAGS) $(if $(filter 1,$(UNITY)),$(UNITY_BUILD_FLAGS)))

# The flags the build folder was configured with. When they change it is configured
# afresh, so a flag left out is not kept from the last time.
FLAGS_STAMP = $(BUILD_DIR)/.cmake-flags

$(FLAGS_STAMP): FORCE
	@mkdir -p $(BUILD_DIR)
	@echo '$(BUILD_FLAGS)' | cmp -s - $@ || echo '$(BUILD_FLAGS)' > $@

$(BUILD_DIR)/build.ninja: $(FLAGS_STAMP)
	rm -f $(BUILD_DIR)/CMakeCache.txt
	cmake -S . -B $(BUILD_DIR) -G Ninja $(BUILD_FLAGS)
	@touch $@

configure: $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS) --timeout 300

bench: deps build
	scripts/run-benchmarks $(BUILD_DIR)/bench

# The sanitizer builds are for finding faults, not for speed: -O1 with line tables only
# compiles in about half the time of -O2 with full debug information, and the reports
# still name every file and line. They are built from nothing more often than edited, so
# their libraries compile sixteen sources at a time: most of a source's compile time is
# parsing the Qt and GStreamer headers, which a batch parses once.
UNITY_BUILD_FLAGS = -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16
SANITIZER_BUILD_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG' \
	$(UNITY_BUILD_FLAGS)

# GLib and GStreamer are built without frame pointers: only the slow unwinder follows an
# allocation through them to the code that asked for it, so a leak names its caller and
# the suppressions can tell their load-time blocks from ours. Twelve frames reach both;
# with the default thirty the tests took two thirds longer.
sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DOSTREVO_SANITIZE=ON -DOSTREVO_BENCH=OFF $(SANITIZER_BUILD_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=12 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(TEST_JOBS) --timeout 600

# Qt, GLib and GStreamer are not built with the thread sanitizer, so it cannot see their
# locks: the C library calls made from inside them (memcpy, free, pthread_cond_destroy)
# are left unchecked, and only our own code's accesses are. A first report fails the test.
# Tests that start the station while a local camera server's threads run fork a
# threaded process; the child only execs, so the sanitizer need not stop it.
TSAN_RUN_OPTIONS = halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 \
	die_after_fork=0 suppressions=$(CURDIR)/tests/tsan.supp

tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DOSTREVO_TSAN=ON -DOSTREVO_BENCH=OFF $(SANITIZER_BUILD_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && TSAN_OPTIONS="$(TSAN_RUN_OPTIONS)" ctest --output-on-failure -j $(TEST_JOBS) --timeout 600

# The libFuzzer targets, built with clang, each run on its seeds in fuzz/seeds/<target>
# for FUZZ_SECONDS: the time of each target, not of all of them. JOBS targets run at a
# time, each into its own log (build-fuzz/<target>.log), so four targets at 30 s take a
# minute on two cores. Every target runs even when one fails, so that one run reports
# them all; a failure prints the end of its log.
FUZZ_TARGETS = load_jpeg_file frame_decoder camera_jpeg network_camera_url motion_index password_hash event_command_text

fuzz: deps
	cmake -S fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@printf '%s\n' $(FUZZ_TARGETS) | xargs -P $(JOBS) -I{} sh -c \
		'if fuzz/run $(FUZZ_DIR)/{}_fuzz $(FUZZ_SECONDS) fuzz/seeds/{} > $(FUZZ_DIR)/{}.log 2>&1; \
		then echo "fuzz {}: $$(grep -E "^Done [0-9]+ runs" $(FUZZ_DIR)/{}.log)"; \
		else echo "fuzz {}: FAILED"; tail -n 60 $(FUZZ_DIR)/{}.log; exit 1; fi' \
		|| { echo "some fuzz targets failed"; exit 1; }

run: deps build
	scripts/run-station $(BUILD_DIR)

viewer: deps build
	scripts/run-viewer $(BUILD_DIR)

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package of both programs: ostrevo_<version>_<arch>.deb in the build folder,
# checked for its files and dependencies (scripts/check-deb).
deb: build
	cd $(BUILD_DIR) && cpack -G DEB
	scripts/check-deb $(BUILD_DIR)/ostrevo_*.deb

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(FUZZ_DIR)
