#!/usr/bin/env bash
# Renders the scene's picture layers from their SVG sources (art/src/*.svg) into
# art/<layer>@1x.png, @2x.png and @3x.png. The PNGs are committed, so a build
# never needs this script; run it after changing the art.
#
# Debian tools: rsvg-convert (librsvg2-bin), convert (imagemagick), python3, and
# optipng when present (lossless recompression that keeps the colour type).
#
#   scripts/render-art.sh            regenerate the SVGs from art/src/draw.py, then render
#   scripts/render-art.sh --no-draw  render the SVGs as they are
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="$root/art/src"
out="$root/art"

for tool in rsvg-convert convert python3; do
    command -v "$tool" >/dev/null || { echo "render-art: $tool is missing (apt-get install librsvg2-bin imagemagick python3)" >&2; exit 1; }
done

if [ "${1:-}" != "--no-draw" ]; then
    python3 "$src/draw.py"
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The 1x size of each layer is its SVG's width and height (the layout rectangle).
svg_size() {
    python3 - "$1" <<'EOF'
import re, sys
head = open(sys.argv[1]).read(400)
w = re.search(r'width="([0-9.]+)"', head).group(1)
h = re.search(r'height="([0-9.]+)"', head).group(1)
print(int(float(w)), int(float(h)))
EOF
}

count=0
for svg in "$src"/*.svg; do
    layer="$(basename "$svg" .svg)"
    read -r w h < <(svg_size "$svg")
    for d in 1 2 3; do
        png="$out/$layer@${d}x.png"
        raw="$tmp/$layer-$d.png"
        rsvg-convert --width $((w * d)) --height $((h * d)) --keep-aspect-ratio=false "$svg" -o "$raw"
        if [ "$layer" = panel ]; then
            # The panel is opaque: flatten onto the arena colour, 8-bit RGB (colour type 2).
            convert "$raw" -background '#1f1d1b' -alpha remove -alpha off -depth 8 \
                -define png:color-type=2 -define png:bit-depth=8 \
                -define png:compression-level=9 -define png:compression-filter=5 -strip "PNG24:$png"
        else
            # Every other layer keeps its alpha: 8-bit RGBA (colour type 6).
            convert "$raw" -depth 8 -define png:color-type=6 -define png:bit-depth=8 \
                -define png:compression-level=9 -define png:compression-filter=5 -strip "PNG32:$png"
        fi
        if [ "${VORN_ART_FAST:-0}" != 1 ] && command -v optipng >/dev/null; then
            optipng -quiet -o5 -nx -strip all "$png"
        fi
        count=$((count + 1))
    done
done
echo "render-art: wrote $count pictures into $out"
