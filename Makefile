# The two commands of the README. Everything else is CMake.
JOBS ?= $(shell nproc)
TEST_DIR ?= build/test
PLAY_DIR ?= build/release
# The game window's size for `make play`, e.g. `make play SIZE=1136x640` (default 960x640).
SIZE ?=

.PHONY: play test bootstrap build-test build-play clean

bootstrap:
	@scripts/bootstrap

build-test: bootstrap
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUINDAL_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)

# Only what playing needs: the game (with its drawn art) and the server.
build-play: bootstrap
	@cmake -S . -B $(PLAY_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUINDAL_TESTS=OFF >/dev/null
	@cmake --build $(PLAY_DIR) -j $(JOBS) --target quindal quindal-server

test: build-test
	@scripts/run-tests $(TEST_DIR) $(JOBS)

play: build-play
	@scripts/play $(PLAY_DIR) $(if $(SIZE),--window $(SIZE))

clean:
	rm -rf build
