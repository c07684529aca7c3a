#!/bin/sh
# Fetches the five TrueType files the plug-in embeds (Inter, Space Grotesk; SIL OFL 1.1)
# from the npm packages of Google Fonts and copies them into resources/ under the file names
# the binary-data target turns into resource names.
set -eu

repo="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cd "$work"
npm pack --silent @expo-google-fonts/inter @expo-google-fonts/space-grotesk >/dev/null
mkdir inter grotesk
tar xzf expo-google-fonts-inter-*.tgz -C inter
tar xzf expo-google-fonts-space-grotesk-*.tgz -C grotesk

out="$repo/resources"
mkdir -p "$out"
cp inter/package/400Regular/Inter_400Regular.ttf       "$out/Inter-Regular.ttf"
cp inter/package/500Medium/Inter_500Medium.ttf         "$out/Inter-Medium.ttf"
cp inter/package/600SemiBold/Inter_600SemiBold.ttf     "$out/Inter-SemiBold.ttf"
cp grotesk/package/500Medium/SpaceGrotesk_500Medium.ttf "$out/SpaceGrotesk-Medium.ttf"
cp grotesk/package/700Bold/SpaceGrotesk_700Bold.ttf     "$out/SpaceGrotesk-Bold.ttf"

# The licence travels with the fonts; its extension keeps it out of the compiled resources.
{
    cat inter/package/LICENSE_FONT
    printf '\n\n'
    cat grotesk/package/LICENSE_FONT
} > "$out/OFL.txt"

echo "fonts copied to $out"
