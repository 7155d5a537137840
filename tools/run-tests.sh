#!/usr/bin/env bash
# Runs every test through ctest. GL tests need a display: when none is set, start Xvfb for the run.
# Audio runs on SDL's dummy driver; the game program never respawns itself under test.
set -euo pipefail
build_dir=${1:-build}
shift || true

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export QR_NO_RESPAWN=1
export LIBGL_ALWAYS_SOFTWARE=1
# ctest runs a test a processor: Mesa's software rasteriser then draws on one thread, not one a
# processor in every test at once. Not 0: without rasteriser threads llvmpipe draws on the thread
# that flushes, under that thread's rounding (the game thread's is toward zero), and the GS
# arithmetic of the programs needs round-to-nearest (docs/gl.md, "Tests").
export LP_NUM_THREADS=${LP_NUM_THREADS:-1}
# Sanitizer builds: leaks that system libraries keep for the process's life are not ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")" && pwd)/lsan-suppressions.txt:print_suppressions=0}
# Mesa's software driver is unloaded at exit before the leak check, so what it keeps shows as
# leaks of an unknown module that no suppression can name: loaded first, it stays, and what it
# holds stays reachable (AddressSanitizer then need not be the first library).
swrast=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
if grep -q '^QR_SANITIZE:BOOL=ON' "$build_dir/CMakeCache.txt" 2>/dev/null && [[ -f $swrast ]]; then
  export LD_PRELOAD=$swrast${LD_PRELOAD:+:$LD_PRELOAD}
  export ASAN_OPTIONS=verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}
fi

xvfb_pid=""
cleanup() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [[ -z "${DISPLAY:-}" ]] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 110); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  sleep 0.3
fi

# QR_TEST_JOBS bounds the tests run at once (a shared machine); a processor each by default.
jobs=${QR_TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@"
