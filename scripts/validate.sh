#!/usr/bin/env bash
# Runs the shared validators on the release build's VST3 bundle, on the virtual display for
# pluginval's editor tests: pluginval at strictness 10 on a fresh random seed (printed; repeat a run
# with --seed S) and Steinberg's validator with its extensive tests. More arguments go to
# validate.sh, for example --runs 20. Each tool's full log is kept in build/validation.
set -euo pipefail
cd "$(dirname "$0")/.."

tools=../shared/tools
bundle=build/src/Flyvane_artefacts/Release/VST3/Flyvane.vst3

[[ -d $bundle ]] || { echo "no bundle at $bundle: build the release preset first" >&2; exit 2; }

rm -rf build/validation
bash scripts/with-display.sh bash "$tools/validate.sh" --strictness 10 --log build/validation "$@" "$bundle"

# Flyvane Spatial, the same plug-in with Ambisonics out by default, where the build made it.
spatial="build/src/FlyvaneSpatial_artefacts/Release/VST3/Flyvane Spatial.vst3"

if [[ -d $spatial ]]; then
    bash scripts/with-display.sh bash "$tools/validate.sh" --strictness 10 --log build/validation/spatial "$@" "$spatial"
fi
