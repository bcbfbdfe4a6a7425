#!/usr/bin/env bash
# Applies our patches to a JUCE source folder: cmake/juce-patches/*.patch, each with its reason and
# when to drop it inside. Idempotent: a patch already in place is left alone. bootstrap.sh runs it on
# the JUCE it unpacks; run it yourself on a JUCE folder you give CMake (VORLANTHUS_JUCE_DIR). The
# Windows build's own JUCE copy takes the patches of cmake/juce-patches/windows-mingw instead.
#   scripts/patch-juce.sh [JUCE folder] [patch folder]  (default: .cache/juce-8.0.6, cmake/juce-patches)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
juce_dir="${1:-$root/.cache/juce-8.0.6}"
patch_dir="${2:-$root/cmake/juce-patches}"
if [ ! -f "$juce_dir/CMakeLists.txt" ]; then
  echo "patch-juce: no JUCE source folder at $juce_dir" >&2
  exit 1
fi

# Checkouts may share one JUCE folder and bootstrap at the same time: one patcher at a time.
exec 9<"$juce_dir/CMakeLists.txt"
flock 9

for p in "$patch_dir"/*.patch; do
  [ -e "$p" ] || continue
  if patch -p1 -R --dry-run -s -f -d "$juce_dir" <"$p" >/dev/null 2>&1; then
    continue
  fi
  if ! patch -p1 -N -s -f --no-backup-if-mismatch -r - -d "$juce_dir" <"$p"; then
    echo "patch-juce: $(basename "$p") does not apply to $juce_dir (another JUCE version?)" >&2
    exit 1
  fi
  echo "patch-juce: applied $(basename "$p") to $juce_dir" >&2
done
