#!/usr/bin/env bash
# no_change.sh REF_DIR [BUILD_DIR]: renders the demo phrase and four contrasting presets (one ducking) with the
# build's render tool and plug-in, and checks each against REF_DIR's render of the same name (made
# the same way before a change that must not alter the sound): RMS difference below -100 dB.
# Without REF_DIR's files it writes them instead. Extra environment (ORLUNE_DSP_BUILD=...) passes on.
set -euo pipefail
ref=${1:?usage: no_change.sh REF_DIR [BUILD_DIR]}; build=${2:-$(dirname "$0")/../build}
render=$build/tools/render/orlune-render_artefacts/Release/orlune-render
bundle=$build/orlune/Orlune_artefacts/Release/VST3/Orlune.vst3
[ -x "$render" ] && [ -d "$bundle" ] || { echo "no_change.sh: no orlune-render or Orlune.vst3 under $build" >&2; exit 1; }
mkdir -p "$ref"; out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
status=0
for preset in "" "Tight Room" "Cathedral" "Ambient Wash" "Vocal Glow"; do
  name=demo${preset:+-$(echo "$preset" | tr 'A-Z ' 'a-z-')}.wav
  "$render" --bundle "$bundle" ${preset:+--preset "$preset"} "$out/$name" > /dev/null
  if [ -f "$ref/$name" ]; then
    /usr/bin/python3 "$(dirname "$0")/render_diff.py" "$ref/$name" "$out/$name" || status=1
  else
    cp "$out/$name" "$ref/$name"; echo "wrote reference $ref/$name"
  fi
done
exit $status
