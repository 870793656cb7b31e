#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-in, installs the bundle where Linux hosts
# look for it (~/.vst3), then renders the built-in demo phrase through it into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh
tools/build.sh

bundle=build/orlune/Orlune_artefacts/Release/VST3/Orlune.vst3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Orlune.vst3.tmp"
cp -r "$bundle" "$HOME/.vst3/Orlune.vst3.tmp"
rm -rf "$HOME/.vst3/Orlune.vst3"
mv "$HOME/.vst3/Orlune.vst3.tmp" "$HOME/.vst3/Orlune.vst3"
echo "installed $HOME/.vst3/Orlune.vst3"

render=build/tools/render/orlune-render_artefacts/Release/orlune-render
mkdir -p out
"$render" --bundle "$bundle" out/orlune-demo.wav
# The same phrase through a few contrasting factory presets.
for preset in "Tight Room" "Vocal Glow" "Cathedral" "Ambient Wash"; do
  "$render" --bundle "$bundle" --preset "$preset" "out/orlune-demo-$(echo "$preset" | tr 'A-Z ' 'a-z-').wav"
done
