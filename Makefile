# The two everyday commands; see README.md.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test release clean

release:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFICH_TESTS=OFF
	cmake --build build -j $(JOBS)

run: release
	./build/fich

test:
	cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DFICH_SANITIZE=ON
	cmake --build build-check -j $(JOBS)
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DFICH_TESTS=ON
	cmake --build build -j $(JOBS)
	cd build-check && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-check
