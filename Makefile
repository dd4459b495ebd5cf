# The two everyday commands; see README.md.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test release install bench fuzz crash clean

release:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFICH_TESTS=OFF
	cmake --build build -j $(JOBS)

# Fich runs in a folder of its own (ignored by git), which starts with the
# sample card file SAMPLE.fic when it has none.
RUN_DIR ?= run

# `make run` and `make test` first install what a fresh Debian machine
# lacks for them (tools/setup.sh).
run:
	sh tools/setup.sh run
	$(MAKE) release
	mkdir -p $(RUN_DIR)
	test -e $(RUN_DIR)/SAMPLE.fic || ./build/fich_sample sample/cards.txt $(RUN_DIR)
	cd $(RUN_DIR) && $(CURDIR)/build/fich

test:
	sh tools/setup.sh test
	cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DFICH_SANITIZE=ON
	cmake --build build-check -j $(JOBS)
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFICH_TESTS=ON
	cmake --build build -j $(JOBS)
	cd build-check && ctest --output-on-failure -j $(JOBS)

# Installs the Release fich in $(PREFIX)/bin and its manual page in
# $(PREFIX)/share/man/man1, under DESTDIR when given (a staging folder).
PREFIX ?= /usr/local
DESTDIR ?=

install: release
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/share/man/man1
	install -m 755 build/fich $(DESTDIR)$(PREFIX)/bin/fich
	install -m 644 doc/fich.1 $(DESTDIR)$(PREFIX)/share/man/man1/fich.1

# The comparison run (see bench/README.md), by hand only: BIG=1 adds the
# searches at 2,000,000 cards; the data stays in BENCH_DIR for the next run.
# Then what the rollback journal costs.
BIG ?= 0
BENCH_DIR ?= /tmp/fich-bench

bench:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFICH_TESTS=ON
	cmake --build build -j $(JOBS)
	BIG=$(BIG) bench/compare.sh build $(BENCH_DIR)
	mkdir -p $(BENCH_DIR)/journal && build/fich_journal_bench $(BENCH_DIR)/journal

# The fuzz targets (fuzz/), built with clang's libFuzzer in build-fuzz/ and
# run FUZZ_SECONDS each, FUZZ_JOBS of them at once; needs clang and
# libclang-rt-14-dev on Debian.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1

fuzz:
	@command -v clang++ >/dev/null || { echo "make fuzz needs clang++ (Debian: apt-get install clang libclang-rt-14-dev)"; exit 1; }
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFICH_FUZZ=ON -DFICH_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	fuzz/run_fuzz.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The long crash runs in the Release build: the fault sweep of every
# command that writes (faults and findings per command), the power-loss
# sweep with POWER_SEEDS seeded power cuts at each step whose changes not
# on disk are too many to try every way, then KILLS kills of the program
# while it indexes, copies, moves, imports and deletes (kills per command,
# findings), seeded by KILL_SEED.
KILLS ?= 300
KILL_SEED ?= $(shell date +%s)
POWER_SEEDS ?= 100

# Its own Release folder, linked dynamically: the kills inside a flush come
# from a library preloaded into the program, which a static one never loads.
crash:
	cmake -S . -B build-crash -DCMAKE_BUILD_TYPE=Release -DFICH_TESTS=ON -DFICH_WHOLLY_STATIC=OFF
	cmake --build build-crash -j $(JOBS)
	tests/crash/run_crash.sh build-crash $(KILLS) $(KILL_SEED) $(POWER_SEEDS)

clean:
	rm -rf build build-check build-fuzz build-crash
