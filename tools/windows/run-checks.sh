#!/usr/bin/env bash
# The checks that tests/windows/run.sh runs with a display and Wine's prefix set; waits for Wine's
# server to end so that nothing outlives the display.
set -uo pipefail
cd "$(dirname "$0")/../.."
win=build-win
status=0

/usr/bin/python3 tests/windows/host_checks.py \
  --host "$win/tools/host/orlune-host_artefacts/Release/orlune-host.exe" \
  --render "$win/tools/render/orlune-render_artefacts/Release/orlune-render.exe" \
  --bundle "$win/orlune/Orlune_artefacts/Release/VST3/Orlune.vst3" \
  --linux-render build/tools/render/orlune-render_artefacts/Release/orlune-render \
  --linux-bundle build/orlune/Orlune_artefacts/Release/VST3/Orlune.vst3 || status=1

echo "orlune-windows-editor-tests.exe"
wine "$win/tests/windows/bin/orlune-windows-editor-tests.exe" \
  "$(winepath -w "$win/orlune/Orlune_artefacts/Release/VST3/Orlune.vst3/Contents/x86_64-win/WebView2Loader.dll")" || status=1

echo "orlune-windows-key-tests.exe"
wine "$win/tests/windows/bin/orlune-windows-key-tests.exe" || status=1

wineserver -w
exit $status
