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
  libgtest-dev libgmock-dev libbenchmark-dev
  chromium xvfb xauth
  # The page's fonts lack ⌘ and ⇧ (rail help texts); DejaVu draws them in the web views here.
  fonts-dejavu-core
  python3-pil python3-numpy python3-fonttools python3-brotli librsvg2-bin webp povray sox
)

# The machines come with Node.js and npm; Debian's own only when they are missing.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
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
