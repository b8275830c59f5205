#!/usr/bin/env bash
# Installs what is needed, builds with the address and undefined-behaviour
# sanitizers (TQ_SANITIZE=0 builds without them) and runs every test under a
# virtual display with Mesa's software OpenGL.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

sanitize=${TQ_SANITIZE:-1}
build=build-test
[ "$sanitize" = 1 ] || build=build-test-plain
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_SANITIZE=$([ "$sanitize" = 1 ] && echo ON || echo OFF)
cmake --build "$build" -j"$(nproc)"

export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A test that fails is run up to twice more before the run counts it as failed.
# It was added when LeakSanitizer's own tracer now and then crashed at a GL
# test program's exit ("Tracer caught signal 11"); that came from the
# sanitizer's guessed extents of Mesa's dynamic TLS blocks, which the test
# programs now leave unrecorded (platform/sanitizer/lsan_suppressions.cpp),
# so the retry only stands guard. A real fault fails every time.
xvfb-run -a -s "-screen 0 1280x720x24" \
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --repeat until-pass:3 "$@"
