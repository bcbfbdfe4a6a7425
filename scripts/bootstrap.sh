#!/usr/bin/env bash
# Prepares a Debian 12 machine to build and test the plug-in. Idempotent and quiet when
# nothing is missing. JUCE 8.0.6 is not in Debian 12, so its Debian 13 source package is
# fetched with apt-get source into a git-ignored cache and unpacked there (Debian's patches
# make it use the system zlib, libpng and libjpeg).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="$root/.cache"
juce_dir="$cache/juce-8.0.6"
juce_version="8.0.6"

packages=(
  build-essential cmake ninja-build pkg-config ccache git dpkg-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev
  libxrender-dev libglu1-mesa-dev mesa-common-dev libwebkit2gtk-4.0-dev libgtk-3-dev
  zlib1g-dev libpng-dev libjpeg-dev libflac-dev libogg-dev libvorbis-dev
  xvfb xauth xdotool x11-utils fonts-dejavu-core fonts-liberation2 python3 clang libclang-rt-14-dev
  ardour lilv-utils liblilv-dev jalv jackd2 ffmpeg sordi lv2-dev dpf-source patch
  g++-mingw-w64-x86-64-posix wine wine64 dragonfly-reverb-lv2 swh-lv2
)

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

if [ -f "$juce_dir/CMakeLists.txt" ]; then
  "$root/scripts/patch-juce.sh" "$juce_dir"
  exit 0
fi

# The mirror is whatever this machine already uses for Debian, so no host name lives here.
mirror=""
if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
  mirror=$(awk '/^URIs:/ {for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) {print $i; exit}}' \
    /etc/apt/sources.list.d/*.sources)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^(https?|file):/ && $i ~ /\/debian\/?$/) {print $i; exit} }' \
    /etc/apt/sources.list)
fi
if [ -z "$mirror" ]; then
  echo "bootstrap: no Debian mirror found in the apt sources" >&2
  exit 1
fi

echo "bootstrap: fetching the JUCE $juce_version source package" >&2
work="$cache/apt-juce"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/src" "$work/etc/preferences.d" "$work/etc/apt.conf.d"
cat >"$work/sources.list" <<SRC
deb-src [trusted=yes] $mirror trixie main
SRC
touch "$work/status"
apt_opts=(
  -o "Dir::Etc::SourceList=$work/sources.list"
  -o "Dir::Etc::SourceParts=-"
  -o "Dir::Etc::Parts=$work/etc/apt.conf.d"
  -o "Dir::Etc::PreferencesParts=$work/etc/preferences.d"
  -o "Dir::State::Lists=$work/lists"
  -o "Dir::State::Status=$work/status"
  -o "Dir::Cache=$work"
  -o "Dir::Cache::Archives=$work/archives"
  -o "APT::Sandbox::User=root"
  -o "Acquire::Languages=none"
)
apt-get "${apt_opts[@]}" update -qq >/dev/null
source_version=$(apt-cache "${apt_opts[@]}" showsrc juce | awk -v v="$juce_version" '$1 == "Version:" && index($2, v) == 1 {print $2; exit}')
if [ -z "$source_version" ]; then
  echo "bootstrap: the JUCE $juce_version source package is not on the mirror" >&2
  exit 1
fi
(cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only -qq "juce=$source_version" >/dev/null)
dsc=$(ls "$work"/src/juce_*.dsc | head -n 1)
rm -rf "$juce_dir.tmp"
dpkg-source --no-check -x "$dsc" "$juce_dir.tmp" >/dev/null
rm -rf "$juce_dir"
mv "$juce_dir.tmp" "$juce_dir"
rm -rf "$work"
echo "bootstrap: JUCE $juce_version unpacked into $juce_dir"
"$root/scripts/patch-juce.sh" "$juce_dir"
