# The two commands of the README. Everything else is CMake.
JOBS ?= $(shell nproc)
TEST_DIR ?= build/test
# The programs that run threads, under ThreadSanitizer; and the rules core's, optimised. Each folder
# builds only the test programs it runs (QUINDAL_TEST_SELECTION, target quindal_selected_tests).
TSAN_DIR ?= build/tsan
RULES_RELEASE_DIR ?= build/rules-release
PLAY_DIR ?= build/release
# The web game (emscripten): its libraries are built once into a cache outside the clone.
WEB_DIR ?= build/web
# The game window's size for `make play`, e.g. `make play SIZE=1136x640` (default 960x640).
SIZE ?=

.PHONY: play play-two play-web web test bootstrap build-test build-play check-format clean

bootstrap:
	@scripts/bootstrap

build-test: bootstrap
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUINDAL_SANITIZE=ON >/dev/null
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINDAL_TSAN=ON \
	  -DQUINDAL_TEST_SELECTION=threads >/dev/null
	@cmake -S . -B $(RULES_RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUINDAL_TEST_SELECTION=rules >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target quindal_selected_tests
	@cmake --build $(RULES_RELEASE_DIR) -j $(JOBS) --target quindal_selected_tests
	@scripts/build-web $(TEST_DIR) $(WEB_DIR) $(JOBS) || \
	  echo "make: the web build could not be made; the browser tests will be skipped" >&2

# Only what playing needs: the game (with its drawn art) and the server.
build-play: bootstrap
	@cmake -S . -B $(PLAY_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINDAL_TESTS=OFF >/dev/null
	@cmake --build $(PLAY_DIR) -j $(JOBS) --target quindal quindal-server

# The tests of the three folders, then the format check; both always run.
test: build-test
	@status=0; \
	scripts/run-tests -j $(JOBS) $(TEST_DIR) $(TSAN_DIR) $(RULES_RELEASE_DIR) || status=1; \
	scripts/check-format || status=1; \
	exit $$status

check-format:
	@scripts/check-format

play: build-play
	@scripts/play $(PLAY_DIR) $(if $(SIZE),--window $(SIZE))

# A second player beside the first, against the same server: an online match on one machine.
play-two: build-play
	@scripts/play-two $(PLAY_DIR) $(if $(SIZE),--window $(SIZE))

# The game for browsers, in $(WEB_DIR)/site.
web: build-play
	@scripts/build-web $(PLAY_DIR) $(WEB_DIR) $(JOBS)

# quindal-server serving the web game; open the address it prints in any browser.
play-web: web
	@scripts/play-web $(PLAY_DIR) $(WEB_DIR)/site

clean:
	rm -rf build
