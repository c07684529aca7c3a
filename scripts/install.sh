#!/usr/bin/env bash
# Builds KVL Sprael, installs the VST3 module into ~/.vst3 and shows what a DAW will see.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
configure_and_build --target KVLSprael_VST3 sprael_host_check

bundle="$SPRAEL_BUILD/KVLSprael_artefacts/Release/VST3/KVL Sprael.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/KVL Sprael.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed: $HOME/.vst3/KVL Sprael.vst3"
echo
"$SPRAEL_BUILD/tests/sprael_host_check" --describe "$HOME/.vst3/KVL Sprael.vst3"
