#!/usr/bin/env bash
# The built LV2 bundle's Turtle files against the LV2 schemas: Debian's sord_validate (package
# sordi) with the vocabulary bundles of lv2-dev must find no error. The schemas alone are checked
# first, so an error counted is one of the bundle's own statements.
# Usage: turtle-valid.sh BUNDLE. Exit 77 (skipped) without sord_validate or the LV2 schemas.
set -euo pipefail
bundle="$1"
lv2_dir=/usr/lib/lv2
command -v sord_validate >/dev/null || { echo "SKIP: no sord_validate (package sordi)"; exit 77; }
[ -d "$lv2_dir/core.lv2" ] && [ -d "$lv2_dir/schemas.lv2" ] || { echo "SKIP: no LV2 schemas (package lv2-dev)"; exit 77; }

# The Turtle files lv2-dev installs, not plug-ins that happen to be installed beside them.
mapfile -t schemas < <(dpkg -L lv2-dev 2>/dev/null | grep "^$lv2_dir/.*\.ttl\$" | sort)
[ "${#schemas[@]}" -gt 0 ] || { echo "SKIP: no LV2 schemas (package lv2-dev)"; exit 77; }
mapfile -t own < <(find "$bundle" -maxdepth 1 -name '*.ttl' | sort)
[ "${#own[@]}" -ge 2 ] || { echo "FAIL: no Turtle files in $bundle"; exit 1; }

count() { grep -o 'Found [0-9]* errors' | grep -o '[0-9]*' || echo unknown; }
base=$(sord_validate "${schemas[@]}" 2>&1 | count)
out=$(sord_validate "${schemas[@]}" "${own[@]}" 2>&1 || true)
total=$(printf '%s\n' "$out" | count)
if [ "$base" = unknown ] || [ "$total" = unknown ] || [ "$total" -gt "$base" ]; then
    echo "FAIL: sord_validate: $total errors with the bundle, $base in the schemas alone"
    printf '%s\n' "$out" | tail -n 60
    exit 1
fi
echo "sord_validate: no error in ${#own[@]} Turtle files of the bundle (${#schemas[@]} schema files)"
