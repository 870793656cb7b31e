#!/usr/bin/env bash
# Installs what a command needs and the machine lacks: Debian packages, and for the tests the page's
# npm packages from package-lock.json. Safe to run again; it skips apt when nothing is missing.
#
#   tools/bootstrap.sh main   what tools/main.sh runs: the plug-in's and the render tool's build
#   tools/bootstrap.sh test   everything (the default): the build, every test, the Windows build
#
# It stops with one line saying what is missing and how to install it when it cannot install: not
# root and no usable sudo, apt locked by another process for longer than it waits, no network.
set -euo pipefail
cd "$(dirname "$0")/.."

purpose=${1:-test}
case $purpose in
  main | test) ;;
  *) echo "usage: tools/bootstrap.sh [main|test]" >&2; exit 2 ;;
esac

# What the plug-in (VST3, LV2, standalone), its web view helper and the render tool are built with.
# A configure and build of just those targets compiles against these packages' headers and those of
# their dependencies, nothing else.
build_packages=(
  cmake ninja-build g++ pkg-config ccache
  # JUCE's modules and CMake package; it depends on more -dev packages than we compile against
  # (WebKitGTK 4.0, curl, FLAC, Vorbis), which apt pulls in with it. Its own LV2 headers serve the
  # LV2 wrapper, so no lv2-dev here.
  juce-modules-source
  # The headers JUCE's audio, font and window code includes (X11 is loaded at run time, not linked).
  libasound2-dev libfreetype-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  # The web view helper (vesk/web): found by pkg-config; without it the editor shows a message only.
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # JACK for the standalone app: headers only, JUCE loads libjack at run time.
  libjack-jackd2-dev
  # The page's fonts lack ⌘ and ⇧ (rail help texts); DejaVu draws them in the web views here.
  fonts-dejavu-core
)

# Added for tools/test.sh: the tests, benchmarks, sanitizers, page tests and the Windows build.
test_packages=(
  make
  # The JACK server for the checks that need one running (the standalone app's, the LV2 editor's in
  # jalv).
  jackd2
  # The LV2 bundle's checks: lilv for the test host and lv2info, the LV2 schemas, sord_validate, and
  # jalv, a small LV2 host that shows the plug-in's own editor.
  liblilv-dev lilv-utils lv2-dev sordi jalv
  # The editor's end-to-end tests drive the X server through XTest; the standalone app's check under
  # Xvfb finds its windows with xdotool.
  libxtst-dev xdotool
  libgtest-dev libgmock-dev libbenchmark-dev
  chromium xvfb xauth
  python3-pil python3-numpy python3-fonttools python3-brotli librsvg2-bin webp povray sox
  # The render tests read the tool's WAV files with scipy's strict reader.
  python3-scipy
  # The Windows cross-build (tools/build-windows.sh) and its checks under Wine; dpkg-dev fetches the
  # source packages of libpng and libjpeg it cross-builds.
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine dpkg-dev
)

packages=("${build_packages[@]}")
if [ "$purpose" = test ]; then
  packages+=("${test_packages[@]}")
  # The machines come with Node.js and npm; Debian's own only when they are missing.
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Source packages (for the Windows build's libpng and libjpeg) need deb-src entries beside the deb
# ones.
sources_to_widen=()
if [ "$purpose" = test ]; then
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -q '^Types: deb$' "$f" && sources_to_widen+=("$f")
  done
fi

if ((${#missing[@]} == 0 && ${#sources_to_widen[@]} == 0)); then
  echo "bootstrap: the $purpose packages are all installed"
else
  install_hint="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
  needs="missing Debian packages: ${missing[*]}"
  ((${#missing[@]})) || { needs="deb-src entries in ${sources_to_widen[*]}"; install_hint="sed -i 's/^Types: deb\$/Types: deb deb-src/' ${sources_to_widen[*]}"; }
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "bootstrap: $needs; not root and no sudo here: as root run: $install_hint" >&2
      exit 1
    fi
    # sudo may ask for a password only where someone can type it.
    if ! sudo -n true 2>/dev/null && ! [ -t 0 ]; then
      echo "bootstrap: $needs; sudo needs a password and there is no terminal: as root run: $install_hint" >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Waits this long for another apt or dpkg to let go of its locks, then says so.
  lock_wait=120
  apt_opts=(-q -o "DPkg::Lock::Timeout=$lock_wait")
  log=$(mktemp) all_log=$(mktemp)
  trap 'rm -f "$log" "$all_log"' EXIT
  locked='could not get lock|unable to (acquire|lock)|is another process using it'
  offline='temporary failure resolving|could not resolve|failed to fetch|unable to connect|network is unreachable|connection (failed|timed out)|some index files failed'
  # Runs apt-get, its output shown and kept. apt-get install waits for dpkg's lock by itself, update
  # does not wait for the lists' lock: both are retried here until lock_wait has passed. On failure
  # it says in one line why, where it can tell (apt-get update only warns when it cannot download,
  # so its output counts too).
  run_apt() {
    local start=$SECONDS told=0
    while true; do
      if "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" "$@" 2>&1 | tee "$log"; then
        cat "$log" >>"$all_log"
        return 0
      fi
      cat "$log" >>"$all_log"
      grep -qiE "$locked" "$log" && ((SECONDS - start < lock_wait)) || break
      ((told)) || echo "bootstrap: apt is busy with another process; waiting up to ${lock_wait} s"
      told=1
      sleep 5
    done
    if grep -qiE "$locked" "$log"; then
      echo "bootstrap: apt is locked by another process (waited ${lock_wait} s); when it has finished, run this again" >&2
    elif grep -qiE "$offline" "$all_log"; then
      echo "bootstrap: could not download Debian packages (no network?); missing: ${missing[*]}; once online run this again, or as root: $install_hint" >&2
    else
      echo "bootstrap: apt-get $1 failed (see above); missing: ${missing[*]}; as root: $install_hint" >&2
    fi
    exit 1
  }
  for f in "${sources_to_widen[@]}"; do
    "${sudo_cmd[@]}" sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
  done
  # A dpkg run cut short (Ctrl+C, a lost connection, a full disk) leaves packages half configured
  # (they count as missing above) and apt refusing to go on: finish it first.
  if [ -n "$(dpkg --audit 2>/dev/null || true)" ]; then
    echo "bootstrap: finishing an earlier, interrupted package installation"
    "${sudo_cmd[@]}" dpkg --configure -a
  fi
  if ((${#missing[@]} || ${#sources_to_widen[@]})); then
    ((${#missing[@]} == 0)) || echo "bootstrap: installing ${#missing[@]} $purpose packages: ${missing[*]}"
    run_apt update
  fi
  if ((${#missing[@]})); then
    run_apt install -y --no-install-recommends "${missing[@]}"
  fi
fi

# The page's npm packages serve its tests and tooling only: the build runs no node (the page's
# frontend script is committed).
if [ "$purpose" = test ]; then
  # npm ci empties node_modules first and writes .package-lock.json last, so a run cut short is
  # redone from the start the next time.
  if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    if ! npm ci --no-audit --no-fund; then
      echo "bootstrap: npm ci failed (no network?); the page's npm packages are missing; once online run this again" >&2
      exit 1
    fi
  fi
fi
