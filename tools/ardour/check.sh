#!/usr/bin/env bash
# Checks the installed bundle in a real Linux host: Ardour's own VST3 scanner indexes it without a
# display, then Ardour's Lua interpreter creates a session, lists it and loads it on a track.
# Needs Debian's ardour package (not installed by bootstrap: it is large); run tools/main.sh first.
set -euo pipefail
cd "$(dirname "$0")/../.."
bundle="$HOME/.vst3/Orlune.vst3"
[ -d "$bundle" ] || { echo "ardour-check: no bundle at $bundle (run tools/main.sh)" >&2; exit 1; }
command -v ardour7-lua >/dev/null || { echo "ardour-check: ardour7-lua not found (apt-get install ardour)" >&2; exit 1; }

LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$bundle"
session=$(mktemp -d)
trap 'rm -rf "$session"' EXIT
sed "s|/tmp/ardsess|$session/s|" tools/ardour/load-orlune.lua > "$session/load.lua"
ardour7-lua "$session/load.lua"
