#!/usr/bin/env bash
# Writes the engine's reference renders (tests/dsp/golden) afresh from the current engine, in the
# baseline build. Run it on purpose, when the sound is meant to change, and commit the new files
# with the change that explains them; the golden test compares every build against them.
#   tools/golden.sh [BUILD_DIR]   (default build-golden: the engine alone, no JUCE)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-golden}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLUNE_DSP_ONLY=ON -DORLUNE_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --target orlune_golden_write
ORLUNE_DSP_BUILD=baseline "$dir/tests/dsp/orlune_golden_write" tests/dsp/golden
