#!/usr/bin/env bash
# Configures and builds everything (plug-in, tools, tests, benchmarks) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tests and benchmarks named on: tools/main.sh, building the products alone, switches them off.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLUNE_BUILD_TESTS=ON -DORLUNE_BUILD_BENCH=ON
cmake --build build
