#!/usr/bin/env bash
# Cross-builds the 64-bit Windows VST3 (Orlune.vst3 with its WebView2 loader), orlune-host and
# orlune-render with MinGW-w64 into build-win/, from the same sources and embedded files as the
# Linux build. Third-party pieces (static libpng and libjpeg, the pinned WebView2 SDK) go to
# build-win-deps/. With --test it then runs the Windows checks under Wine (tests/windows/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
run_tests=0
for arg in "$@"; do
  case "$arg" in
    --test) run_tests=1 ;;
    *) echo "build-windows: unknown option $arg (usage: tools/build-windows.sh [--test])" >&2; exit 2 ;;
  esac
done

tools/bootstrap.sh test

deps="$root/build-win-deps"
tools/windows/build-deps.sh "$deps"

# The version is pinned in the project file that restores it.
webview2_project=tools/windows/webview2-sdk/WebView2Sdk.csproj
webview2_version="$(sed -n 's/.*"Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' "$webview2_project")"
sdk="$deps/nuget/microsoft.web.webview2/$webview2_version/build/native"
if [ ! -f "$sdk/include/WebView2.h" ] || [ ! -f "$sdk/x64/WebView2Loader.dll" ]; then
  # The SDK comes as a package for .NET's client; restoring it compiles nothing.
  dotnet restore "$webview2_project" --packages "$deps/nuget" \
    -p:BaseIntermediateOutputPath="$deps/webview2-obj/" -p:MSBuildProjectExtensionsPath="$deps/webview2-obj/" >/dev/null
fi

# Setting the standard libraries replaces CMake's Windows defaults, so they are named again; shlwapi
# is the web view's (memory streams for served files).
windows_libraries="-lshlwapi -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32"
if [ ! -f build-win/build.ninja ] || ! grep -q -- "$windows_libraries" build-win/CMakeCache.txt; then
  # JUCE's CMake package and juceaide are the Linux side's.
  juce_dir="$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | head -1)")"
  cmake -S . -B build-win -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/tools/windows/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$juce_dir" \
    -DORLUNE_WIN_DEPS="$deps" \
    -DORLUNE_BUILD_TESTS=OFF -DORLUNE_BUILD_BENCH=OFF \
    -DVESK_WEBVIEW2_INCLUDE_DIRS="$sdk/include;$root/tools/windows/include" \
    -DCMAKE_C_FLAGS="-isystem $deps/include" -DCMAKE_CXX_FLAGS="-isystem $deps/include" \
    -DCMAKE_CXX_STANDARD_LIBRARIES="-L$deps/lib -lpng16 -ljpeg -lz $windows_libraries" >/dev/null
fi
# Only what runs on Windows: the product's other formats need build-time tools run for the target.
cmake --build build-win --target Orlune_VST3 orlune-host orlune-render orlune-windows-editor-tests orlune-windows-key-tests

bundle_binary_dir=build-win/orlune/Orlune_artefacts/Release/VST3/Orlune.vst3/Contents/x86_64-win
cp -u "$sdk/x64/WebView2Loader.dll" "$bundle_binary_dir/"
echo "build-windows: $root/$bundle_binary_dir/Orlune.vst3"

if ((run_tests)); then
  tests/windows/run.sh
fi
