#!/usr/bin/env bash
# Builds the Windows x86-64 VST3 bundle and CLAP file here with MinGW-w64 and the JUCE copy that
# scripts/bootstrap.sh patches for it (cmake/MinGW-w64-JUCE.cmake), packs them into the Windows
# release archive, and runs the Windows programs under Wine inside a display of their own
# (tests/windows/CMakeLists.txt): the engine's and the helpers' tests, the host tests on the Windows
# bundle, and the case renderer, which plays the Windows modules (as built, and unpacked from the
# archive) and the Linux build's through the same cases and wants every sample equal.
# scripts/test.sh runs it as a stage.
#
#   VORLANTHUS_JOBS       parallel jobs (default: all cores)
#   VORLANTHUS_BUILD_DIR  the Linux Release build to compare with (default: build/; its modules and
#                         the case renderer are built there if missing)
#   VORLANTHUS_WINDOWS_BUILD_DIR  the Windows programs' build (default: build-windows/; the modules'
#                         is build-windows-plugin/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

jobs="${VORLANTHUS_JOBS:-$(nproc)}"
linux_build="${VORLANTHUS_BUILD_DIR:-$root/build}"
plugin_build="$root/build-windows-plugin"
tests_build="${VORLANTHUS_WINDOWS_BUILD_DIR:-$root/build-windows}"

for tool in x86_64-w64-mingw32-g++-posix wine wineserver xvfb-run; do
  if ! command -v "$tool" >/dev/null; then
    echo "windows: SKIPPED, $tool is missing (scripts/bootstrap.sh installs it)"
    exit 0
  fi
done

./scripts/bootstrap.sh

echo "windows: the Linux modules and case renderer in $linux_build"
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$linux_build" -j "$jobs" --target Vorlanthus_VST3 Vorlanthus_CLAP vorlanthus-render-cases

echo "windows: the Windows modules and the tests that link the plug-in's code in $plugin_build"
# GoogleTest from Debian's source package, in place of the release the build would fetch.
cmake -S . -B "$plugin_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW-w64-JUCE.cmake" -DVORLANTHUS_BUILD_TESTS=ON \
  -DFETCHCONTENT_SOURCE_DIR_GOOGLETEST=/usr/src/googletest \
  -DVORLANTHUS_BUILD_BENCHMARKS=OFF -DVORLANTHUS_BUILD_TOOLS=OFF -DVORLANTHUS_STANDALONE=OFF >/dev/null
cmake --build "$plugin_build" -j "$jobs" --target Vorlanthus_VST3 Vorlanthus_CLAP vorlanthus_processor_tests \
  vorlanthus_clap_tests
# The release archive, Vorlanthus2000-<version>-windows-x86_64.zip: the VST3 bundle, the CLAP file,
# the README and the licence notes.
rm -rf "$plugin_build/package"
(cd "$plugin_build" && cpack >/dev/null)
echo "windows: $(ls "$plugin_build"/package/*.zip)"

echo "windows: the Windows programs in $tests_build"
cmake -S tests/windows -B "$tests_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW-w64.cmake" \
  -DVORLANTHUS_WINDOWS_PLUGIN_DIR="$plugin_build" -DVORLANTHUS_LINUX_BUILD_DIR="$linux_build" >/dev/null
cmake --build "$tests_build" -j "$jobs"

# The prefix's wineserver must start inside the display: one left from a run without it is ended.
WINEPREFIX="$tests_build/wine-prefix" wineserver -k 2>/dev/null || true
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$tests_build" --output-on-failure -j "$jobs"
