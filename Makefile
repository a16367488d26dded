# The two commands of the README: `make run` and `make test`.
# Each one installs what it needs (tools/bootstrap) before it builds.

BUILD    ?= build
JOBS     ?= $(shell nproc)
GENERATOR = -G Ninja
WERROR    = $(if $(filter true,$(CI)),-DVL_WERROR=ON,)

.PHONY: run test test-tsan bench fuzz bootstrap release testbuild clean

bootstrap:
	@tools/bootstrap

# `make run` builds the same release folder with the demo broker added.
DEMO     ?= OFF

release: bootstrap
	cmake -S . -B $(BUILD)/release $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVL_BUILD_TESTS=OFF -DVL_BUILD_DEMO=$(DEMO) $(WERROR)
	cmake --build $(BUILD)/release -j $(JOBS)

# The demo: a local simulated broker and the client's terminal view of it
# (on a terminal, b places the demo orders and q quits). Extra client flags
# go in ARGS, e.g. `make run ARGS=--demo-order`.
run:
	@$(MAKE) --no-print-directory release DEMO=ON
	@app/run_demo.sh $(BUILD)/release/bin $(ARGS)

testbuild: bootstrap
	cmake -S . -B $(BUILD)/test $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVL_SANITIZE=ON $(WERROR)
	cmake --build $(BUILD)/test -j $(JOBS)

test: testbuild
	cd $(BUILD)/test && ctest --output-on-failure -j $(JOBS) --timeout 300

# Debug + ThreadSanitizer, its own build folder; builds and runs the tests of
# the libraries that start threads (VL_TSAN_TEST_PROGRAMS).
test-tsan: bootstrap
	cmake -S . -B $(BUILD)/tsan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVL_TSAN=ON $(WERROR)
	cmake --build $(BUILD)/tsan -j $(JOBS)
	cd $(BUILD)/tsan && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: bootstrap
	cmake -S . -B $(BUILD)/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVL_BUILD_TESTS=OFF -DVL_BUILD_BENCH=ON $(WERROR)
	cmake --build $(BUILD)/bench -j $(JOBS)
	@bench/run_all.sh $(BUILD)/bench/bin

fuzz: bootstrap
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_BUILD_TESTS=OFF -DVL_BUILD_FUZZ=ON
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	@# New inputs go to a work folder under the build; the seed corpus stays as committed.
	@set -e; for f in $(BUILD)/fuzz/bin/*_fuzz; do n=$$(basename $$f _fuzz); echo "== $$f"; \
	  mkdir -p $(BUILD)/fuzz/corpus/$$n; \
	  $$f -max_total_time=$${FUZZ_SECONDS:-30} $(BUILD)/fuzz/corpus/$$n fuzz/corpus/$$n; done

clean:
	rm -rf $(BUILD)
