#!/usr/bin/env bash
# The Windows build's checks under Wine, inside one virtual display: the VST3 through the Windows
# orlune-host and orlune-render (tests/windows/host_checks.py, the render compared with the Linux
# build's), then the editor's WebView2 transport against the fake loader. Needs build-win/ (from
# tools/build-windows.sh) and the Linux build in build/.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"

# A prefix of our own, made once; without Mono and Gecko, whose installers would ask to download.
export WINEPREFIX="$root/build-win/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi

exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" tools/windows/run-checks.sh
