#!/usr/bin/env bash
# The main job: builds KVL Sprael, installs the plug-in (VST3 into ~/.vst3, LV2 into ~/.lv2),
# shows what a DAW sees of it, masters a generated demo track at every seed with
# sprael-master, and writes the reports, plots and a snapshot of the plug-in window into out/.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
# What a user installs prints none of the framework's diagnostics.
SPRAEL_CONFIGURE_OPTIONS=(-DSPRAEL_DIAGNOSTICS=OFF)
configure_and_build --target KVLSprael_VST3 KVLSprael_LV2 KVLSprael_Standalone \
    sprael-master sprael-demo sprael-describe sprael-snapshot

artefacts="$SPRAEL_BUILD/KVLSprael_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/KVL Sprael.vst3" "$HOME/.lv2/KVL Sprael.lv2"
cp -r "$artefacts/VST3/KVL Sprael.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/KVL Sprael.lv2" "$HOME/.lv2/"
echo "Installed: $HOME/.vst3/KVL Sprael.vst3"
echo "Installed: $HOME/.lv2/KVL Sprael.lv2"
# The desktop app, in the desktop's menus and in "Open with" for WAV, AIFF and FLAC files.
apps="$HOME/.local/share/applications"
icons="$HOME/.local/share/icons/hicolor/scalable/apps"
mkdir -p "$HOME/.local/bin" "$apps" "$icons"
install -m 755 "$artefacts/Standalone/KVL Sprael" "$HOME/.local/bin/kvl-sprael"
sed "s|@EXEC@|\"$HOME/.local/bin/kvl-sprael\"|" "$SPRAEL_ROOT/resources/desktop/kvl-sprael.desktop" > "$apps/kvl-sprael.desktop"
cp "$SPRAEL_ROOT/resources/desktop/kvl-sprael.svg" "$icons/kvl-sprael.svg"
if command -v update-desktop-database > /dev/null; then
    update-desktop-database -q "$apps" || true
fi
echo "Installed: $HOME/.local/bin/kvl-sprael (KVL Sprael in the desktop's menu)"
echo
"$SPRAEL_BUILD/tools/sprael-describe" "$HOME/.vst3/KVL Sprael.vst3"
echo

out="$SPRAEL_ROOT/out"
mkdir -p "$out"
"$SPRAEL_BUILD/tools/sprael-demo" "$out/demo.wav" --seconds 40 > /dev/null
echo "Demo track: $out/demo.wav"
for seed in streaming balanced club; do
    echo
    "$SPRAEL_BUILD/tools/sprael-master" "$out/demo.wav" -o "$out/demo-$seed.wav" --seed "$seed" \
        --water 100 --report "$out/demo-$seed.json" --plot "$out/demo-$seed.png" --force  # out/ is ours to refresh
done
"$SPRAEL_BUILD/tools/sprael-snapshot" "$out/window.png" --seconds 70 --water 100 > /dev/null
echo
echo "Reports, plots and mastered files: $out/demo-*.{json,png,wav}"
echo "Snapshot of the plug-in window:    $out/window.png"
