#!/usr/bin/env bash
# Renders the maker's logo (common/art/src/logo.svg) to the 1x, 2x and 3x PNGs
# that are built into every module. Needs rsvg-convert (Debian: librsvg2-bin).
# The PNGs are committed, so the build itself needs no renderer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="$root/common/art/src/logo.svg"
out="$root/common/art"

if ! command -v rsvg-convert > /dev/null; then
    echo "rsvg-convert not found: install librsvg2-bin" >&2
    exit 1
fi

for density in 1 2 3; do
    size=$((44 * density))
    rsvg-convert --format=png --width="$size" --height="$size" --keep-aspect-ratio \
        "$src" --output="$out/logo@${density}x.png"
    echo "Wrote $out/logo@${density}x.png (${size}x${size})"
done
