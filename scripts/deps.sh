#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need, when any is missing: as root
# directly, otherwise through sudo, which then asks for the user's password.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev
    libxrandr-dev libxcursor-dev libflac-dev zlib1g-dev libpng-dev libjpeg-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth openbox xdotool x11-apps x11-utils imagemagick
    xz-utils
    clang libclang-rt-14-dev
    python3-numpy python3-pil
    lv2-dev lilv-utils liblilv-dev sordi
    libpugixml-dev libutfcpp-dev libcli11-dev libxsimd-dev
    libmysofa1 libmysofa-dev libfftw3-dev libqhull-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

((${#missing[@]})) || exit 0

echo "Installing: ${missing[*]}"
as_root=()

if ((EUID != 0)); then
    if ! command -v sudo >/dev/null; then
        echo "deps.sh: these packages are missing and sudo is not installed; as root, run:" >&2
        echo "  apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    as_root=(sudo)
fi

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
