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

# The display at 150 %: Wine's DPI is read when its processes start, so the prefix's setting is changed
# around one more run with every Wine process gone, and put back.
set_wine_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -w
}
echo "orlune-windows-editor-tests.exe --scaled 1.5"
set_wine_dpi 144
wine "$win/tests/windows/bin/orlune-windows-editor-tests.exe" --scaled 1.5 || status=1
set_wine_dpi 96
echo "orlune-windows-key-tests.exe"
wine "$win/tests/windows/bin/orlune-windows-key-tests.exe" || status=1

wineserver -w
exit $status
