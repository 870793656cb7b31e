#!/usr/bin/env bash
# Installs everything the build, the tools and the tests need: Debian packages, then the page's
# npm packages from package-lock.json. Safe to run again; it skips apt when nothing is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ make pkg-config ccache
  juce-modules-source
  libasound2-dev libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libxcomposite-dev libxext-dev libxtst-dev libgl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # JACK for the standalone app (headers only: JUCE loads libjack at run time); the JACK server for
  # the checks that need one running (the standalone app's, the LV2 editor's in jalv).
  libjack-jackd2-dev jackd2
  # The LV2 bundle's checks: lilv for the test host and lv2info, the LV2 schemas, sord_validate, and
  # jalv, a small LV2 host that shows the plug-in's own editor.
  liblilv-dev lilv-utils lv2-dev sordi jalv
  # The standalone app's check under Xvfb finds its windows with xdotool.
  xdotool
  libgtest-dev libgmock-dev libbenchmark-dev
  chromium xvfb xauth
  # The page's fonts lack ⌘ and ⇧ (rail help texts); DejaVu draws them in the web views here.
  fonts-dejavu-core
  python3-pil python3-numpy python3-fonttools python3-brotli librsvg2-bin webp povray sox
  # The render tests read the tool's WAV files with scipy's strict reader.
  python3-scipy
  # The Windows cross-build (tools/build-windows.sh) and its checks under Wine; dpkg-dev fetches the
  # source packages of libpng and libjpeg it cross-builds.
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine dpkg-dev
)

# The machines come with Node.js and npm; Debian's own only when they are missing.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Source packages (for the Windows build's libpng and libjpeg) need deb-src entries beside the deb ones.
need_update=0
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  if grep -q '^Types: deb$' "$f"; then
    [ "$(id -u)" -eq 0 ] && sed -i 's/^Types: deb$/Types: deb deb-src/' "$f" || sudo sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
    need_update=1
  fi
done
if ((${#missing[@]})) || ((need_update)); then
  echo "bootstrap: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
