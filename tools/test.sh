#!/usr/bin/env bash
# Installs what is missing, builds, then runs every test: the C++ suites under CTest and the page
# suites under node's test runner in headless Chromium, the Windows build under Wine
# (tools/build-windows.sh --test), then the C++ suites again under sanitizers
# (tools/sanitize.sh: AddressSanitizer + UndefinedBehaviorSanitizer, and the threading stress test
# under ThreadSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/bootstrap.sh test
tools/build.sh

status=0
ctest --test-dir build --output-on-failure -j "$(nproc)" || status=1
node tools/web/bundle-frontend.mjs --check || status=1
node --test tests/web/ || status=1
# The Windows VST3, cross-built, and its checks under Wine (against this Linux build's render).
tools/build-windows.sh --test || status=1
tools/sanitize.sh || status=1
exit $status
