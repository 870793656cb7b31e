#!/usr/bin/env bash
# Renders one test signal through the installed LV2 in headless Ardour and through the VST3 with
# orlune-render, with the default settings and with two factory presets (LV2 presets in Ardour,
# --preset for the VST3), and fails when the two differ by more than LIMIT_DB dBFS anywhere
# (default -90: the same processor behind two wrappers, fed the same samples from a fresh start,
# agrees to float rounding; here it agrees exactly).
# Needs Debian's ardour package (not installed by bootstrap: it is large); run tools/main.sh first.
# Usage: tools/ardour/lv2-vs-vst3.sh [LIMIT_DB]
set -euo pipefail
cd "$(dirname "$0")/../.."
limit=${1:--90}
seconds=4
lv2="$HOME/.lv2/Orlune.lv2"
vst3="$HOME/.vst3/Orlune.vst3"
render=build/tools/render/orlune-render_artefacts/Release/orlune-render
for need in "$lv2" "$vst3" "$render"; do
  [ -e "$need" ] || { echo "lv2-vs-vst3: missing $need (run tools/main.sh)" >&2; exit 1; }
done
command -v ardour7-lua >/dev/null || { echo "lv2-vs-vst3: ardour7-lua not found (apt-get install ardour)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Ardour finds Lua DSP scripts in its user configuration folder.
mkdir -p "$work/config/ardour7/scripts"
cp tools/ardour/test-signal.lua "$work/config/ardour7/scripts/"

/usr/bin/python3 tools/ardour/signal.py write "$work/input.wav" "$seconds"

status=0
for preset in "" "Cathedral" "Ambient Wash"; do
  name=${preset:-defaults}
  echo "== $name"
  session="$work/session-${name// /-}"
  log="$work/ardour-${name// /-}.log"
  if ! XDG_CONFIG_HOME="$work/config" LV2_PATH="$HOME/.lv2:/usr/lib/lv2" ORLUNE_SESSION="$session" \
      ORLUNE_SECONDS="$seconds" ORLUNE_PRESET="$preset" ardour7-lua tools/ardour/render-lv2.lua >"$log" 2>&1; then
    cat "$log" >&2; echo "lv2-vs-vst3: Ardour failed ($name)" >&2; status=1; continue
  fi
  grep -E "^(loaded|preset):" "$log" || true
  grep "^bounced:" "$log" || true
  mapfile -t files < <(find "$session/interchange" -path '*/audiofiles/orlune-lv2*' -type f | sort)
  [ "${#files[@]}" -eq 2 ] || { cat "$log" >&2; echo "lv2-vs-vst3: no stereo bounce ($name)" >&2; status=1; continue; }
  args=(--bundle "$vst3" --tail 0)
  [ -z "$preset" ] || args+=(--preset "$preset")
  "$render" "${args[@]}" "$work/input.wav" "$work/vst3-$name.wav"
  /usr/bin/python3 tools/ardour/signal.py compare "${files[0]},${files[1]}" "$work/vst3-$name.wav" "$limit" || status=1
done
exit $status
