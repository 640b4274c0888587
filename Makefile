# Front door over CMake: `make` builds build/veskado, `make test` builds and runs every test.
BUILD ?= build
# Extra options for the first configure of $(BUILD), e.g. CMAKE_FLAGS=-DVESKADO_WERROR=ON.
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

PREFIX ?= /usr/local

.PHONY: all deps configure test test-long demo install uninstall sanitize fuzz format format-check clean

all: configure
	cmake --build $(BUILD) --target veskado -j $(JOBS)

deps:
	@sh scripts/install-deps.sh

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

# The long tests (the DOS emulator) stay out of make test; make test-long runs them.
test: configure
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE long

# The program (stripped of its debug information), veskado(1) and the bash completion under
# PREFIX, below DESTDIR when it is set. What it put there is listed, one path a line, in
# $(BUILD)/install_manifest_Unspecified.txt, which `make uninstall` reads: the install names its
# component (every file is of the default one), so that a plain `cmake --install` of the same
# build folder, which writes install_manifest.txt, never overwrites that list.
install: all
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX) --strip --component Unspecified

# Erases exactly the files the last `make install` of this build folder put in place, and below
# DESTDIR the folders that are left empty.
uninstall:
	@sh scripts/uninstall.sh $(BUILD)/install_manifest_Unspecified.txt "$(DESTDIR)"

# The kill, fault, signal and concurrency tests with their full sweeps: a kill at every
# file-changing system call of the job, more faults, random moments and concurrent rounds.
test-long: configure
	@sh scripts/install-deps.sh long
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && VESKADO_LONG_SWEEP=1 ctest --output-on-failure -j $(JOBS) -L 'crash|long' --timeout 7200

demo: all
	@sh scripts/demo.sh $(BUILD)/veskado

# The program against find, isoinfo and cp+sync on workloads built in a temporary folder: a table and
# one summary line; fails when a target is missed. Not part of `make test`.
bench: all
	@sh scripts/install-deps.sh bench
	cmake --build $(BUILD) --target make_disc -j $(JOBS)
	@python3 scripts/bench.py $(BUILD)/veskado

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	@test -f build-asan/CMakeCache.txt || cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVESKADO_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS) -LE long

# Each fuzz target for FUZZ_SECONDS, starting from its seed corpus in fuzz/corpus; what the
# fuzzer adds stays in build-fuzz/corpus, and an input that fails is kept as build-fuzz/NAME-*.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = $(basename $(notdir $(wildcard fuzz/*_fuzz.cc)))
fuzz:
	@sh scripts/install-deps.sh fuzz
	@test -f build-fuzz/CMakeCache.txt || CXX=clang++ cmake -S . -B build-fuzz \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKADO_FUZZ=ON -DVESKADO_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@for target in $(FUZZ_TARGETS); do \
	  echo "fuzzing $$target for $(FUZZ_SECONDS) s"; \
	  mkdir -p build-fuzz/corpus/$$target; \
	  build-fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/$$target- build-fuzz/corpus/$$target \
	    fuzz/corpus/$${target%_fuzz} || exit 1; \
	done

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD) build-asan build-fuzz
