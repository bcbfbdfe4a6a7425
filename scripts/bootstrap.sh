#!/usr/bin/env bash
# Prepares a Debian 12 machine to build and test the plug-in. Idempotent and quiet when
# nothing is missing. JUCE 8.0.6 is not in Debian 12, so its Debian 13 source package is
# fetched with apt-get source into a git-ignored cache, checked against the sums pinned in
# scripts/fetched.sha256 and unpacked there (Debian's patches make it use the system zlib,
# libpng and libjpeg). The CLAP 1.2 headers come the same way, from another Debian 13 source.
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
  ardour gdb lilv-utils liblilv-dev jalv jackd2 ffmpeg sordi lv2-dev patch
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dragonfly-reverb-lv2 swh-lv2 guitarix-lv2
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

# Files fetched outside the signed Debian 12 archive (Debian 13's source and binary packages) are
# kept in a git-ignored cache and checked against the sha256 sums pinned in scripts/fetched.sha256,
# every run, before anything is unpacked from them.
downloads="$cache/downloads"
pins="$root/scripts/fetched.sha256"

pinned_sum() {
  awk -v f="$1" '$2 == f {print $1; exit}' "$pins"
}

# Checks one fetched file against its pin; a file without a pin or with another sum stops here.
check_fetched() {
  local file="$1" name expected actual
  name=$(basename "$file")
  expected=$(pinned_sum "$name")
  actual=$(sha256sum "$file" | awk '{print $1}')
  if [ -z "$expected" ]; then
    echo "bootstrap: $name has no pinned sha256 in scripts/fetched.sha256 (it has $actual)" >&2
    return 1
  fi
  if [ "$expected" != "$actual" ]; then
    echo "bootstrap: $name does not match its pin: expected sha256 $expected, got $actual ($file)" >&2
    echo "bootstrap: delete it to fetch it again, or pin the new sum if the change is known" >&2
    return 1
  fi
}

check_all_fetched() {
  local f
  for f in "$downloads"/*; do
    [ -f "$f" ] || continue
    check_fetched "$f" || exit 1
  done
}

# The mirror is whatever this machine already uses for Debian, so no host name lives here.
find_mirror() {
  local mirror=""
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
  echo "$mirror"
}

# An apt of its own for Debian 13 (trixie), in a scratch folder: the machine's apt is not changed.
# Its lists are not verified (no trixie keyring on Debian 12): the pins are the check.
trixie_apt_opts=()
trixie_work="$cache/apt-trixie"
setup_trixie_apt() {
  [ ${#trixie_apt_opts[@]} -eq 0 ] || return 0
  local mirror
  mirror=$(find_mirror)
  rm -rf "$trixie_work"
  mkdir -p "$trixie_work/lists/partial" "$trixie_work/archives/partial" "$trixie_work/etc/preferences.d" \
    "$trixie_work/etc/apt.conf.d"
  cat >"$trixie_work/sources.list" <<SRC
deb [trusted=yes] $mirror trixie main
deb-src [trusted=yes] $mirror trixie main
SRC
  touch "$trixie_work/status"
  trixie_apt_opts=(
    -o "Dir::Etc::SourceList=$trixie_work/sources.list"
    -o "Dir::Etc::SourceParts=-"
    -o "Dir::Etc::Parts=$trixie_work/etc/apt.conf.d"
    -o "Dir::Etc::PreferencesParts=$trixie_work/etc/preferences.d"
    -o "Dir::State::Lists=$trixie_work/lists"
    -o "Dir::State::Status=$trixie_work/status"
    -o "Dir::Cache=$trixie_work"
    -o "Dir::Cache::Archives=$trixie_work/archives"
    -o "APT::Architecture=amd64"
    -o "APT::Sandbox::User=root"
    -o "Acquire::Languages=none"
  )
  apt-get "${trixie_apt_opts[@]}" update -qq >/dev/null
}

# Fetches Debian 13's source package $1 of a version starting with $2 (without its epoch) into the downloads cache
# (unless its files are there already) and prints the path of its .dsc.
fetch_trixie_source() {
  local package="$1" version_prefix="$2" dsc version
  dsc=$(compgen -G "$downloads/${package}_${version_prefix}*.dsc" | head -n 1 || true)
  if [ -z "$dsc" ]; then
    echo "bootstrap: fetching the $package $version_prefix source package" >&2
    setup_trixie_apt
    version=$(apt-cache "${trixie_apt_opts[@]}" showsrc "$package" |
      awk -v v="$version_prefix" '$1 == "Version:" {u = $2; sub(/^[0-9]+:/, "", u); if (index(u, v) == 1) {print $2; exit}}')
    if [ -z "$version" ]; then
      echo "bootstrap: the $package $version_prefix source package is not on the mirror" >&2
      exit 1
    fi
    mkdir -p "$downloads"
    (cd "$downloads" && apt-get "${trixie_apt_opts[@]}" source --download-only -qq "$package=$version" >/dev/null)
    dsc=$(compgen -G "$downloads/${package}_${version_prefix}*.dsc" | head -n 1)
  fi
  # The .dsc and every file it lists.
  check_fetched "$dsc" || exit 1
  local f
  for f in $(awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on {print $3}' "$dsc"); do
    if [ ! -f "$downloads/$f" ]; then
      echo "bootstrap: $f, listed in $(basename "$dsc"), is missing from $downloads" >&2
      exit 1
    fi
    check_fetched "$downloads/$f" || exit 1
  done
  echo "$dsc"
}

# Fetches Debian 13's binary package $1 of version $2 into the downloads cache (unless it is there
# already), checks it and prints its path. It is only ever unpacked, never installed.
fetch_trixie_binary() {
  local package="$1" version="$2" deb
  deb="$downloads/${package}_${version}_all.deb"
  if [ ! -f "$deb" ]; then
    echo "bootstrap: fetching the $package $version package" >&2
    setup_trixie_apt
    mkdir -p "$downloads"
    (cd "$downloads" && apt-get "${trixie_apt_opts[@]}" download -qq "$package=$version" >/dev/null)
    if [ ! -f "$deb" ]; then
      echo "bootstrap: the $package $version package is not on the mirror" >&2
      exit 1
    fi
  fi
  check_fetched "$deb" || exit 1
  echo "$deb"
}

# Builds a static MinGW-w64 library from Debian 13's source package $1 (version $2, no epoch) into
# $mingw_libs, with CMake arguments $3...
mingw_libs="$cache/mingw-w64-libs"
build_mingw_library() {
  local package="$1" version="$2" dsc src
  shift 2
  dsc=$(fetch_trixie_source "$package" "$version")
  src="$cache/mingw-w64-src/$package"
  rm -rf "$src" "$src.build"
  mkdir -p "$cache/mingw-w64-src"
  dpkg-source --no-check -x "$dsc" "$src" >/dev/null
  rm -f "$cache"/mingw-w64-src/*.orig.tar.*
  cmake -S "$src" -B "$src.build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW-w64.cmake" -DCMAKE_INSTALL_PREFIX="$mingw_libs" -Wno-dev "$@" >/dev/null
  cmake --build "$src.build" -j "${VORLANTHUS_JOBS:-$(nproc)}" >/dev/null
  cmake --install "$src.build" >/dev/null
}

mkdir -p "$cache"
check_all_fetched

if [ ! -f "$juce_dir/CMakeLists.txt" ]; then
  dsc=$(fetch_trixie_source juce "$juce_version")
  rm -rf "$juce_dir.tmp"
  # The files were checked against the pins above; the signature of the .dsc cannot be (no keyring).
  dpkg-source --no-check -x "$dsc" "$juce_dir.tmp" >/dev/null
  rm -f "$cache"/juce_*.orig.tar.*  # dpkg-source's link to the tarball beside the folder
  rm -rf "$juce_dir"
  mv "$juce_dir.tmp" "$juce_dir"
  echo "bootstrap: JUCE $juce_version unpacked into $juce_dir"
fi

# The CLAP headers, for every build made here (Linux and MinGW-w64). Debian 12 has CLAP 1.1.1 only
# (dpf-source; Debian 13's dpf-plugins carries the same), without preset discovery, the tail or the
# enumerated-choice mark. Debian 13's qtractor source carries the CLAP 1.2.6 headers: only their
# include tree and licence are unpacked from its tarball (Debian's patches there touch no CLAP file).
clap_version="1.2.6"
clap_dir="$cache/clap-$clap_version"
if [ ! -f "$clap_dir/include/clap/clap.h" ]; then
  dsc=$(fetch_trixie_source qtractor 1.5.4)
  orig=$(awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on && $3 ~ /\.orig\.tar\./ {print $3}' "$dsc")
  rm -rf "$clap_dir.tmp"
  mkdir -p "$clap_dir.tmp"
  tar -xzf "$downloads/$orig" -C "$clap_dir.tmp" --strip-components=3 \
    qtractor-1.5.4/src/clap/include qtractor-1.5.4/src/clap/LICENSE
  found=$(awk '/^#define CLAP_VERSION_(MAJOR|MINOR|REVISION) / {v = v sep $3; sep = "."} END {print v}' \
    "$clap_dir.tmp/include/clap/version.h")
  if [ "$found" != "$clap_version" ]; then
    echo "bootstrap: the CLAP headers in $orig are version $found, not $clap_version" >&2
    exit 1
  fi
  rm -rf "$clap_dir"
  mv "$clap_dir.tmp" "$clap_dir"
  echo "bootstrap: the CLAP $clap_version headers unpacked into $clap_dir"
fi

# The Windows build (scripts/windows.sh, cmake/MinGW-w64-JUCE.cmake): a JUCE copy of its own from
# the same source package with the patches for MinGW-w64, Debian 13's MinGW-w64 headers (JUCE's
# Direct2D and UI Automation code needs them; Debian 12's stop short), and static MinGW builds of the
# libraries Debian's JUCE source leaves out (zlib comes from Debian 12's libz-mingw-w64-dev).
juce_windows_dir="$cache/juce-8.0.6-windows"
if [ ! -f "$juce_windows_dir/CMakeLists.txt" ]; then
  dsc=$(fetch_trixie_source juce "$juce_version")
  rm -rf "$juce_windows_dir.tmp"
  dpkg-source --no-check -x "$dsc" "$juce_windows_dir.tmp" >/dev/null
  rm -f "$cache"/juce_*.orig.tar.*
  mv "$juce_windows_dir.tmp" "$juce_windows_dir"
  echo "bootstrap: JUCE $juce_version for the Windows build unpacked into $juce_windows_dir"
fi
# Our patches of the framework's behaviour hold on Windows too (the Linux-only one changes nothing
# there), then those that let MinGW-w64 build it.
"$root/scripts/patch-juce.sh" "$juce_windows_dir"
"$root/scripts/patch-juce.sh" "$juce_windows_dir" "$root/cmake/juce-patches/windows-mingw"

mingw_headers_version="12.0.0-5"
mingw_headers="$cache/mingw-w64-headers"
if [ "$(cat "$mingw_headers/.version" 2>/dev/null)" != "$mingw_headers_version" ]; then
  rm -rf "$mingw_headers"
  for p in mingw-w64-common mingw-w64-x86-64-dev; do
    dpkg-deb -x "$(fetch_trixie_binary "$p" "$mingw_headers_version")" "$mingw_headers"
  done
  echo "$mingw_headers_version" >"$mingw_headers/.version"
  echo "bootstrap: MinGW-w64 $mingw_headers_version headers unpacked into $mingw_headers"
fi

mingw_libs_versions="libpng1.6 1.6.48-1+deb13u6, libjpeg-turbo 2.1.5-4"
if [ "$(cat "$mingw_libs/.versions" 2>/dev/null)" != "$mingw_libs_versions" ]; then
  rm -rf "$mingw_libs"
  build_mingw_library libpng1.6 1.6.48-1+deb13u6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_TOOLS=OFF
  build_mingw_library libjpeg-turbo 2.1.5-4 -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
  # JUCE's loader reads libjpeg's internals, as Debian's libjpeg-dev installs them.
  cp "$cache/mingw-w64-src/libjpeg-turbo/jpegint.h" "$mingw_libs/include/"
  rm -rf "$cache/mingw-w64-src"
  echo "$mingw_libs_versions" >"$mingw_libs/.versions"
  echo "bootstrap: libpng and libjpeg for MinGW-w64 built into $mingw_libs"
fi

rm -rf "$trixie_work"
"$root/scripts/patch-juce.sh" "$juce_dir"
