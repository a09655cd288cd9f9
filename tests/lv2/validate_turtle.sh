#!/usr/bin/env bash
# Checks an LV2 bundle's Turtle with sord_validate against the LV2 schemas, and fails on any error
# but one kind: JUCE marks its discrete parameters lv2:enumeration (and switches lv2:toggled) with
# lv2:portProperty, whose domain is lv2:Port. Hosts that show parameters read them there, so they
# stay.
# usage: validate_turtle.sh BUNDLE.lv2 LV2_SCHEMA_FOLDER
set -euo pipefail
bundle=$1
schemas=$2

command -v sord_validate >/dev/null || { echo "sord_validate is missing: install sordi (scripts/deps.sh)"; exit 1; }
shopt -s nullglob
vocabularies=("$schemas"/*.lv2/*.ttl)
described=("$bundle"/*.ttl)
((${#vocabularies[@]})) || { echo "no LV2 schemas in $schemas: install lv2-dev (scripts/deps.sh)"; exit 1; }
((${#described[@]})) || { echo "no .ttl files in $bundle"; exit 1; }

report=$(sord_validate -l "${vocabularies[@]}" "${described[@]}" 2>&1) || true
echo "$report"

core='http://lv2plug.in/ns/lv2core#'
accepted="^error: Subject not in domain <${core}Port>"$'\t'"[^"$'\t'"]+"$'\t'"${core}portProperty"$'\t'"${core}(enumeration|toggled)\$"
errors=$(grep '^error' <<<"$report" | grep -Ev "$accepted" || true)

if ! grep -q '^Found [0-9]* errors among' <<<"$report"; then
    echo "sord_validate did not finish its check"
    exit 1
fi

if [[ -n $errors ]]; then
    printf '\nerrors in %s:\n%s\n' "$bundle" "$errors"
    exit 1
fi
