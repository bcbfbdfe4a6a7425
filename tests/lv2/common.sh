# Shared by the LV2 host scripts: source it after `set -euo pipefail`.

# The plug-in's identity for LV2 hosts.
uri="https://fallowcrest.example/plugins/vorlanthus2000"

# Skips the test (exit 77) unless every named program is installed.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: no $tool (scripts/bootstrap.sh installs it)"; exit 77; }
    done
}

# Puts only BUNDLE on the LV2 path, through a link in FOLDER/lv2, beside LV2's own vocabulary
# bundles (where installed), which name the plug-in classes: nothing installed elsewhere answers for it.
use_only_bundle() {
    local bundle="$1" folder="$2"
    mkdir -p "$folder/lv2"
    ln -s "$(cd "$bundle" && pwd)" "$folder/lv2/$(basename "$bundle")"
    export LV2_PATH="$folder/lv2:/usr/lib/lv2"
}
