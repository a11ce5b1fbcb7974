#!/usr/bin/env bash
# Scans a VST3 bundle with Ardour's headless VST3 scanner and checks the entry Ardour
# would list: one plug-in, its name, vendor, category, version, buses and class id.
#
#   scan-vst3.sh BUNDLE.vst3 NAME VENDOR CATEGORY VERSION MANUFACTURER_CODE PLUGIN_CODE
set -euo pipefail

if [ "$#" -ne 7 ]; then
    echo "usage: $0 BUNDLE.vst3 NAME VENDOR CATEGORY VERSION MANUFACTURER_CODE PLUGIN_CODE" >&2
    exit 2
fi

bundle="$1" name="$2" vendor="$3" category="$4" version="$5" manufacturer_code="$6" plugin_code="$7"
ardour_lib="${ARDOUR_LIB_DIR:-/usr/lib/ardour7}"
scanner="$ardour_lib/ardour-vst3-scanner"

if [ ! -x "$scanner" ]; then
    echo "FAIL Ardour's VST3 scanner is missing ($scanner): install the ardour package (scripts/install-deps.sh)"
    exit 1
fi

# The scanner writes its cache under the user's cache folder: keep it in a folder of our own.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! HOME="$work" XDG_CACHE_HOME="$work/cache" LD_LIBRARY_PATH="$ardour_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
        timeout 60 "$scanner" -v "$bundle" > "$work/scan.log" 2>&1; then
    cat "$work/scan.log"
    echo "FAIL the scanner failed on $bundle"
    exit 1
fi

mapfile -t caches < <(find "$work/cache" -name '*.v3i' 2>/dev/null)

if [ "${#caches[@]}" -ne 1 ]; then
    cat "$work/scan.log"
    echo "FAIL expected one cache file from the scan, found ${#caches[@]}"
    exit 1
fi

mapfile -t entries < <(grep '<VST3Info ' "${caches[0]}")

if [ "${#entries[@]}" -ne 1 ]; then
    cat "${caches[0]}"
    echo "FAIL expected one plug-in in the scan, found ${#entries[@]}"
    exit 1
fi

entry="${entries[0]}"
echo "$entry"

attribute() {
    sed -n "s/.* $1=\"\([^\"]*\)\".*/\1/p" <<< "$entry"
}

# JUCE's VST3 class id when it does not replace a VST2 plug-in: a fixed prefix,
# then the manufacturer code and the plug-in code as four bytes each.
four_chars_hex() {
    printf '%s' "$1" | od -An -tx1 | tr -d ' \n' | tr 'a-f' 'A-F'
}
uid="ABCDEF019182FAEB$(four_chars_hex "$manufacturer_code")$(four_chars_hex "$plugin_code")"

failures=0
expect() {
    local key="$1" wanted="$2" found
    found="$(attribute "$key")"

    if [ "$found" = "$wanted" ]; then
        echo "ok   $key is \"$wanted\""
    else
        echo "FAIL $key is \"$found\", expected \"$wanted\""
        failures=$((failures + 1))
    fi
}

expect name "$name"
expect vendor "$vendor"
expect category "$category"
expect version "$version"
expect uid "$uid"
expect n_inputs 2
expect n_outputs 2
expect n_aux_inputs 0
expect n_aux_outputs 0
expect n_midi_inputs 0
expect n_midi_outputs 0

exit $((failures > 0))
