#!/usr/bin/env bash
# Configures a build tree from a preset: scripts/configure.sh PRESET [TREE]. The presets generate
# Ninja files; a tree that an older checkout configured with Make is configured afresh, as CMake
# refuses to change a tree's generator.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=$1
tree=${2:-}
[[ -n $tree ]] || tree=$([[ $preset == release ]] && echo build || echo "build-$preset")

if [[ -f $tree/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$tree/CMakeCache.txt"; then
    echo "configure.sh: $tree was made with another generator; configuring it afresh for Ninja"
    rm -rf "$tree/CMakeCache.txt" "$tree/CMakeFiles"
fi

cmake --preset "$preset" -B "$tree"
