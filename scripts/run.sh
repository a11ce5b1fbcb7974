#!/usr/bin/env bash
# Installs what is missing, builds everything, installs the plug-ins where hosts
# look for them (~/.vst3, ~/.clap) and starts the standalone application.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

build_dir="${VORN_BUILD_DIR:-$root/build}"
artefacts="$build_dir/Vorn_artefacts/Release"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vorn.vst3"
cp -R "$artefacts/VST3/Vorn.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Vorn.vst3"

if [ -f "$artefacts/CLAP/Vorn.clap" ]; then
    mkdir -p "$HOME/.clap"
    cp "$artefacts/CLAP/Vorn.clap" "$HOME/.clap/"
    echo "Installed $HOME/.clap/Vorn.clap"
fi

if [ "${VORN_NO_START:-0}" = 1 ]; then
    exit 0
fi
exec "$artefacts/Standalone/Vorn"
