#!/usr/bin/env bash
# Builds everything and runs every test through CTest. Complete on a fresh Debian 12 machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

./scripts/bootstrap.sh

build="${VORLANTHUS_BUILD_DIR:-$root/build}"
jobs="${VORLANTHUS_JOBS:-$(nproc)}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"


# Editor tests need an X display; a headless machine gets a virtual one.
ctest_cmd=(ctest --test-dir "$build" --output-on-failure -j "$jobs")
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1920x1080x24" "${ctest_cmd[@]}"
else
    "${ctest_cmd[@]}"
fi
