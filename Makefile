# The two everyday commands; see README.md.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test release bench clean

release:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFICH_TESTS=OFF
	cmake --build build -j $(JOBS)

# Fich runs in a folder of its own (ignored by git), which starts with the
# sample card file SAMPLE.fic when it has none.
RUN_DIR ?= run

run: release
	mkdir -p $(RUN_DIR)
	test -e $(RUN_DIR)/SAMPLE.fic || ./build/fich_sample sample/cards.txt $(RUN_DIR)
	cd $(RUN_DIR) && $(CURDIR)/build/fich

test:
	cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DFICH_SANITIZE=ON
	cmake --build build-check -j $(JOBS)
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFICH_TESTS=ON
	cmake --build build -j $(JOBS)
	cd build-check && ctest --output-on-failure -j $(JOBS)

# The comparison run (see bench/README.md), by hand only: BIG=1 adds the
# searches at 2,000,000 cards; the data stays in BENCH_DIR for the next run.
BIG ?= 0
BENCH_DIR ?= /tmp/fich-bench

bench:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFICH_TESTS=ON
	cmake --build build -j $(JOBS)
	BIG=$(BIG) bench/compare.sh build $(BENCH_DIR)

clean:
	rm -rf build build-check
