#!/usr/bin/env bash
# Builds everything and runs every test through CTest, then the checking builds: the Windows VST3
# and CLAP built with MinGW-w64 and tested under Wine (scripts/windows.sh), the test suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target for a bounded time, and the
# threads stress test under ThreadSanitizer. Complete on a fresh Debian 12 machine. The tests that
# need an X display start their own, so it runs without one.
#
#   VORLANTHUS_JOBS            parallel jobs (default: all cores)
#   VORLANTHUS_FUZZ_SECONDS    time per fuzz target (default 60)
#   VORLANTHUS_FUZZ_SEED       libFuzzer's random seed (default 1, so a run can be repeated; 0 picks one)
#   VORLANTHUS_STRESS_SECONDS  length of the stress test under ThreadSanitizer (default 8)
#   VORLANTHUS_WINE=0          without the Windows stage
#   VORLANTHUS_CHECKS=0        only the Release build and its tests
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

./scripts/bootstrap.sh

build="${VORLANTHUS_BUILD_DIR:-$root/build}"
jobs="${VORLANTHUS_JOBS:-$(nproc)}"
fuzz_seconds="${VORLANTHUS_FUZZ_SECONDS:-60}"
fuzz_seed="${VORLANTHUS_FUZZ_SEED:-1}"
stress_seconds="${VORLANTHUS_STRESS_SECONDS:-8}"
asan_build="$root/build-asan"
tsan_build="$root/build-tsan"
windows_build="$root/build-windows"

stage_names=()
stage_times=()
current_stage=""
stage_start=0

begin_stage() {
    current_stage="$1"
    stage_start=$SECONDS
    echo
    echo "=== $current_stage"
}
end_stage() {
    stage_names+=("$current_stage")
    stage_times+=($((SECONDS - stage_start)))
    current_stage=""
}
summary() {
    local status=$?
    echo
    echo "=== stage times"
    for i in "${!stage_names[@]}"; do
        printf '  %-42s %4d s\n' "${stage_names[$i]}" "${stage_times[$i]}"
    done
    if [ -n "$current_stage" ]; then
        printf '  %-42s %4d s  FAILED\n' "$current_stage" $((SECONDS - stage_start))
        echo "FAILED: $current_stage (see its output above)" >&2
    fi
    exit $status
}
trap summary EXIT

# The tests that need an X display start one of their own (tests/support/own-display.sh): none
# uses the desktop's, so the suite runs without one.
unset DISPLAY
own_display="$root/tests/support/own-display.sh"

# Configuring a build folder builds JUCE's helper, juceaide, in Debug with the folder's compiler but
# none of its flags. With the paths ccache hashes taken relative to the repository, a later folder's
# copy (the ThreadSanitizer build's, after the AddressSanitizer build's) comes from the cache instead
# of being compiled again.
configure() {
    CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 cmake "$@" >/dev/null
}

begin_stage "Release build"
configure -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"
end_stage

begin_stage "Release tests"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
end_stage

if [ "${VORLANTHUS_CHECKS:-1}" = 0 ]; then
    exit 0
fi

# The Windows x86-64 plug-in built with MinGW-w64 and played under Wine against this Linux build,
# with the Windows programs of everything else (scripts/windows.sh; tests/windows/CMakeLists.txt says
# what that proves and what it does not).
if [ "${VORLANTHUS_WINE:-1}" != 0 ]; then
    begin_stage "Windows plug-in under Wine"
    VORLANTHUS_BUILD_DIR="$build" VORLANTHUS_WINDOWS_BUILD_DIR="$windows_build" VORLANTHUS_JOBS="$jobs" \
        ./scripts/windows.sh
    end_stage
fi

# One clang build serves the sanitized test suite and the fuzz targets: everything is compiled with
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage; only the fuzz executables
# link libFuzzer's driver.
# LeakSanitizer of clang 14 takes a block of Debian 12's glibc for an older glibc's dynamic TLS when
# its address happens to fit, and its tracer crashes scanning the range it makes of it, after a test
# that passed (seen with the CLAP panel test as the layout of the test program moved): it is told not
# to follow __tls_get_addr.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"

begin_stage "ASan+UBSan build"
CC=clang-14 CXX=clang++-14 configure -S . -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORLANTHUS_SANITIZERS=address,undefined -DVORLANTHUS_FUZZERS=ON \
    -DVORLANTHUS_BUILD_BENCHMARKS=OFF -DVORLANTHUS_BUILD_TOOLS=OFF -DVORLANTHUS_STANDALONE=OFF -DVORLANTHUS_LV2=ON
cmake --build "$asan_build" -j "$jobs"
end_stage

begin_stage "ASan+UBSan tests"
ctest --test-dir "$asan_build" --output-on-failure -j "$jobs" --timeout 900
end_stage

fuzz_targets=(state registers_file)
fuzz_one() {
    local target="$1"
    local work="$asan_build/fuzz-work/$target" artifacts="$asan_build/fuzz-artifacts/$target"
    rm -rf "$work" "$artifacts"
    mkdir -p "$work" "$artifacts"
    # New inputs go to the work folder; the seed corpus in the repository stays as it is.
    if ! "$asan_build/fuzz/vorlanthus_fuzz_$target" -max_total_time="$fuzz_seconds" -seed="$fuzz_seed" -timeout=10 \
        -rss_limit_mb=3072 -max_len=16384 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        -dict="$root/fuzz/$target.dict" \
        "$work" "$root/fuzz/corpus/$target" "$root/fuzz/regressions/$target" 2>"$artifacts/log.txt"; then
        tail -n 80 "$artifacts/log.txt" >&2
        echo "fuzz $target found a fault; the input is kept in $artifacts:" >&2
        ls -l "$artifacts" >&2
        echo "mend it and add the input to fuzz/regressions/$target/" >&2
        return 1
    fi
    echo "fuzz $target:"
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+.*DONE)' "$artifacts/log.txt" || true
}
# A fuzz run is one process on one core: given a core each, the targets run at once, each for its
# whole time, instead of leaving the other cores idle.
if [ "$jobs" -ge ${#fuzz_targets[@]} ]; then
    begin_stage "fuzz ${fuzz_targets[*]} at once (${fuzz_seconds} s each)"
    fuzz_pids=()
    for target in "${fuzz_targets[@]}"; do
        fuzz_one "$target" >"$asan_build/fuzz-$target.out" 2>&1 &
        fuzz_pids+=($!)
    done
    fuzz_failed=0
    for i in "${!fuzz_pids[@]}"; do
        wait "${fuzz_pids[$i]}" || fuzz_failed=1
        cat "$asan_build/fuzz-${fuzz_targets[$i]}.out"
    done
    if [ "$fuzz_failed" != 0 ]; then
        exit 1
    fi
    end_stage
else
    for target in "${fuzz_targets[@]}"; do
        begin_stage "fuzz $target (${fuzz_seconds} s)"
        fuzz_one "$target" || exit 1
        end_stage
    done
fi

# The tests of threads alone under ThreadSanitizer, in a build of their own: the stress test, and an
# LV2 host's threads restoring while the audio thread runs.
begin_stage "TSan build"
CC=clang-14 CXX=clang++-14 configure -S . -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORLANTHUS_SANITIZERS=thread -DVORLANTHUS_BUILD_BENCHMARKS=OFF -DVORLANTHUS_BUILD_TOOLS=OFF -DVORLANTHUS_STANDALONE=OFF -DVORLANTHUS_LV2=ON
cmake --build "$tsan_build" -j "$jobs" --target vorlanthus_stress_tests vorlanthus_lv2_module_tests Vorlanthus_LV2
end_stage

begin_stage "TSan stress test (${stress_seconds} s)"
# ThreadSanitizer of clang 14 cannot map its shadow memory under the high-entropy address layout of
# newer kernels: run without address randomisation.
no_aslr=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
    no_aslr=(setarch "$(uname -m)" -R)
fi
mkdir -p "$tsan_build/test-home"
HOME="$tsan_build/test-home" VORLANTHUS_STRESS_SECONDS="$stress_seconds" \
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp" \
    "$own_display" "${no_aslr[@]}" "$tsan_build/tests/vorlanthus_stress_tests"
end_stage

begin_stage "TSan LV2 host threads"
HOME="$tsan_build/test-home" \
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp" \
    "${no_aslr[@]}" "$tsan_build/tests/vorlanthus_lv2_module_tests_artefacts/RelWithDebInfo/vorlanthus_lv2_module_tests" \
    --gtest_filter='Lv2Module.HostThreadRestoresPresetsAndStatesWhileTheAudioThreadRuns'
end_stage
