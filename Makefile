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

.PHONY: all build play test packages bench clean

all: build

build:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

play: build
	@test -f $(PLAY)/vd2/users.vdl || ./$(BUILD)/valdremor-sysop new-kingdom $(PLAY)
	@printf 'Valdremor Local\nSysop\nLocal\nCOM0\n0 BAUD,N,8,1\n0\n%s\n\nHome\n1\n100\n60\n' "$(NAME)" > $(PLAY)/dorinfo1.def
	cd $(PLAY) && ../$(BUILD)/valdremor dorinfo1.def

# Every Debian package the tests need, named in one line before anything is
# built. Chromium and binkd are wanted, not needed: without them the browser
# test of the web page and the league's mailer test skip.
packages:
	@missing=""; \
	command -v cmake >/dev/null 2>&1 || missing="$$missing cmake"; \
	command -v g++ >/dev/null 2>&1 || missing="$$missing g++"; \
	command -v clang++ >/dev/null 2>&1 || missing="$$missing clang"; \
	test -f /usr/include/gtest/gtest.h || missing="$$missing libgtest-dev"; \
	test -f /usr/include/gmock/gmock.h || missing="$$missing libgmock-dev"; \
	{ /usr/bin/python3 -c 'import pyte' || python3 -c 'import pyte'; } >/dev/null 2>&1 || missing="$$missing python3-pyte"; \
	command -v telnet >/dev/null 2>&1 || missing="$$missing telnet"; \
	if [ -n "$$missing" ]; then echo "make test: missing packages:$$missing (apt-get install$$missing)" >&2; exit 1; fi; \
	wanted=""; \
	command -v chromium >/dev/null 2>&1 || command -v chromium-browser >/dev/null 2>&1 || test -n "$$VD_CHROMIUM" || \
	  wanted="$$wanted chromium"; \
	{ command -v binkd || test -x /usr/sbin/binkd; } >/dev/null 2>&1 || wanted="$$wanted binkd"; \
	if [ -n "$$wanted" ]; then echo "make test: without$$wanted the web page's browser test or the league's mailer test is skipped (apt-get install$$wanted)" >&2; fi

test: packages
	@$(MAKE) --no-print-directory build
	@test -f $(ASAN)/CMakeCache.txt || cmake -S . -B $(ASAN) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVD_SANITIZE=ON
	cmake --build $(ASAN) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure
	@test -f $(FUZZ)/CMakeCache.txt || CXX=clang++ cmake -S . -B $(FUZZ) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVD_FUZZ=ON
	cmake --build $(FUZZ) -j $(JOBS)
	tests/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

bench: build
	./$(BUILD)/valdremor-bench

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
