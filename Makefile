# Two commands do all the set-up: `make play` builds the door and starts a
# local visit on the sample kingdom; `make test` builds and runs every test,
# also under AddressSanitizer and UndefinedBehaviorSanitizer, then runs each
# fuzz target (a clang build) for FUZZ_SECONDS.
BUILD     ?= build
ASAN      ?= build-asan
FUZZ      ?= build-fuzz
FUZZ_SECONDS ?= 5
PLAY      ?= play
NAME      ?= $(shell (id -un 2>/dev/null || echo Newcomer) | sed 's/^./\u&/')
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build play test bench clean

all: build

build:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

play: build
	@test -f $(PLAY)/vd2/users.vdl || ./$(BUILD)/valdremor-sysop new-kingdom $(PLAY)
	@printf 'Valdremor Local\nSysop\nLocal\nCOM0\n0 BAUD,N,8,1\n0\n%s\n\nHome\n1\n100\n60\n' "$(NAME)" > $(PLAY)/dorinfo1.def
	cd $(PLAY) && ../$(BUILD)/valdremor dorinfo1.def

test: build
	@test -f $(ASAN)/CMakeCache.txt || cmake -S . -B $(ASAN) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVD_SANITIZE=ON
	cmake --build $(ASAN) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure
	@command -v clang++ >/dev/null 2>&1 || { echo "make test: clang++ is needed for the fuzz targets (apt-get install clang)" >&2; exit 1; }
	@test -f $(FUZZ)/CMakeCache.txt || CXX=clang++ cmake -S . -B $(FUZZ) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVD_FUZZ=ON
	cmake --build $(FUZZ) -j $(JOBS)
	tests/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

bench: build
	./$(BUILD)/valdremor-bench

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
