#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-in in every format and the render tool
# (not the tests and benchmarks: tools/test.sh builds those), installs the bundles where Linux hosts
# look for them (~/.vst3 and ~/.lv2), renders the built-in demo phrase through the VST3 into out/,
# then says where everything went and how to start the standalone app, and how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."

# One line as each stage starts; its time goes into the closing summary.
timings=()
stage_name=""
stage_start=$SECONDS
total_start=$SECONDS
duration() { if (($1 >= 60)); then printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); else printf '%ds' "$1"; fi; }
end_stage() {
  [ -z "$stage_name" ] || timings+=("$stage_name $(duration $((SECONDS - stage_start)))")
  stage_name=""
}
stage() {
  end_stage
  stage_name=$1
  stage_start=$SECONDS
  echo "==> $2"
}

# A stop says where; every stage can simply be run again (the build resumes, the bundles are
# replaced whole).
trap 'rc=$?; ((rc == 0)) || echo "main: stopped in the $stage_name stage (exit $rc); tools/main.sh again resumes once the cause above is fixed" >&2' EXIT

stage packages "Installing the build's missing Debian packages (tools/bootstrap.sh main)"
tools/bootstrap.sh main
stage configure "Configuring build/ (Release; no tests or benchmarks)"
# The tests and benchmarks are tools/test.sh's (tools/build.sh switches them back on), and so are
# the packages they need.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLUNE_BUILD_TESTS=OFF -DORLUNE_BUILD_BENCH=OFF >/dev/null
stage build "Building the plug-in (VST3, LV2, standalone) and orlune-render"
cmake --build build --target Orlune_All orlune-render

products=build/orlune/Orlune_artefacts/Release
# Replaces DEST/NAME by the bundle SRC in one rename, so a host scanning meanwhile never sees half
# a bundle.
install_bundle() {
  local src=$1 dest=$2 name
  name=$(basename "$src")
  mkdir -p "$dest"
  rm -rf "$dest/$name.tmp"
  cp -r "$src" "$dest/$name.tmp"
  rm -rf "${dest:?}/$name"
  mv "$dest/$name.tmp" "$dest/$name"
  echo "installed $dest/$name"
}
stage bundles "Installing the bundles into ~/.vst3 and ~/.lv2"
bundle=$products/VST3/Orlune.vst3
install_bundle "$bundle" "$HOME/.vst3"
install_bundle "$products/LV2/Orlune.lv2" "$HOME/.lv2"

render=build/tools/render/orlune-render_artefacts/Release/orlune-render
stage render "Rendering the demo phrase into out/"
mkdir -p out
"$render" --bundle "$bundle" out/orlune-demo.wav
# The same phrase through a few contrasting factory presets.
for preset in "Tight Room" "Vocal Glow" "Cathedral" "Ambient Wash"; do
  "$render" --bundle "$bundle" --preset "$preset" "out/orlune-demo-$(echo "$preset" | tr 'A-Z ' 'a-z-').wav"
done

cat <<DONE

Orlune is ready.
  VST3 plug-in    $HOME/.vst3/Orlune.vst3   (Ardour and other VST3 hosts)
  LV2 plug-in     $HOME/.lv2/Orlune.lv2     (Ardour, Carla, Qtractor: urn:veskwood:orlune)
  Demo renders    $PWD/out/orlune-demo*.wav
  Standalone app  $PWD/$products/Standalone/Orlune
                  Start it from a terminal; it plays through JACK when a JACK server is running,
                  otherwise ALSA, and opens its audio settings when no device can be opened.
DONE
end_stage
summary=$(printf ', %s' "${timings[@]}")
echo "  Took            $(duration $((SECONDS - total_start))) (${summary#, })"
