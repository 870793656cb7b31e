#!/usr/bin/env bash
# Builds and runs the C++ suites under sanitizers, each build in its own folder:
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer: the C++ suites that run in process
#                (not the render tests, the frame suite's bundle and allocation tests, nor the editor's
#                end-to-end tests, which need an X server and the web view helper)
#   build-tsan/  ThreadSanitizer: the threading stress test alone (tests/stress)
# Any sanitizer report stops the test that made it, so the run fails.
# Usage: tools/sanitize.sh [asan] [tsan]   (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=("$@")
((${#runs[@]})) || runs=(asan tsan)

# -O1 with line tables keeps the builds and the runs short and still gives file:line in every report.
# NDEBUG keeps JUCE in its release configuration, the one the tests are written against.
build_flags="-O1 -g1 -DNDEBUG"

configure() {
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$build_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$build_flags" \
        -DORLUNE_SANITIZE="$2" -DORLUNE_BUILD_BENCH=OFF
}

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
jobs=$(nproc)
status=0

for run in "${runs[@]}"; do
    case $run in
    asan)
        configure build-asan "address,undefined"
        # The tests only: the bundle and the tools that load it are left out of these runs.
        cmake --build build-asan --target orlune_dsp_tests orlune_frame_tests orlune_plugin_tests \
            orlune_preset_tests orlune_editor_tests orlune_stress_tests orlune_parameter_table_tests orlune-params-js
        ctest --test-dir build-asan --output-on-failure -j "$jobs" || status=1
        ;;
    tsan)
        # TSAN_OPTIONS, with the suppression file, are set on the test itself (tests/stress).
        configure build-tsan thread
        cmake --build build-tsan --target orlune_stress_tests
        ctest --test-dir build-tsan --output-on-failure || status=1
        ;;
    *)
        echo "sanitize: unknown run '$run' (asan or tsan)" >&2
        exit 2
        ;;
    esac
done
exit $status
