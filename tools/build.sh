#!/usr/bin/env bash
# Configures and builds everything (plug-in, tools, tests, benchmarks) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
# Tests and benchmarks switched on by name: tools/main.sh, which builds the products alone, configures
# this same build/ with both off.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLUNE_BUILD_TESTS=ON -DORLUNE_BUILD_BENCH=ON
cmake --build build
