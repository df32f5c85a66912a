.PHONY: setup build run test bench format clean

setup:
	scripts/setup

build: setup
	cmake -S . -B build -G Ninja
	cmake --build build -j $$(nproc)

# Starts the application on its embedded defaults (under Xvfb when no display is set).
run: build
	scripts/run

test:
	scripts/test

bench: build
	scripts/bench

# Lays the code out (scripts/format --check only checks).
format:
	scripts/format

clean:
	rm -rf build build-fuzz
