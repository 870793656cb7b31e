/*
 * Benchmarks the reverb engine per build, once settled at the parameter defaults by a second of
 * noise. Each benchmark then feeds that noise from a rolling offset, with left read forward and
 * right from the mirrored end, so the two channels differ.
 */
#include "orlune/ParameterTable.h"
#include "orlune/dsp/ReverbEngine.h"
#include "orlune/dsp/ScopedFlushDenormals.h"

#include "Builds.h"
#include "Noise.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace orlune::dsp;

namespace
{
constexpr float fs = 48000.0f;

// An engine at the parameter defaults, run for a second so designs and fades have settled.
std::unique_ptr<ReverbEngine> steadyEngine(const std::vector<float>& in, KernelBuild build)
{
    auto e = std::make_unique<ReverbEngine>();
    e->prepare(fs, build);
    e->clear();
    e->setControls(orlune::controlsAtDefaults(), true);
    // The settling second drives the right channel with the left's negation, an anti-phase signal.
    std::vector<float> minus(in.size());
    for (size_t n = 0; n < in.size(); ++n)
        minus[n] = -in[n];
    std::vector<float> outL(in.size()), outR(in.size());
    e->process(in.data(), minus.data(), outL.data(), outR.data(), static_cast<int>(in.size()));
    return e;
}
} // namespace

// ns per engine sample (one stereo frame through both tanks, tone and width), in blocks of 64.
static void BM_EngineSample(benchmark::State& state)
{
    ScopedFlushDenormals ftz;
    const std::vector<float> in = noise(static_cast<size_t>(fs), 3);
    auto e = steadyEngine(in, benchBuild(state));
    constexpr size_t block = 64;
    std::vector<float> outL(block), outR(block);
    size_t start = 0;
    for (auto _ : state)
    {
        // The right pointer, size - block - start, stays at or above 0 because start never passes
        // size - block.
        e->process(in.data() + start, in.data() + in.size() - block - start, outL.data(), outR.data(), block);
        benchmark::DoNotOptimize(outL.data());
        // Wraps once a further block would overrun: with 48000 samples and 64-sample blocks the
        // last start used is 47936, whose block ends exactly at 48000.
        start = start + 2 * block > in.size() ? 0 : start + block;
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_EngineSample)->Apply(everyBuild);

// Real-time factor at 48 kHz: CPU seconds per second of stereo audio, in blocks of 512.
static void BM_EngineRealTimeFactor(benchmark::State& state)
{
    ScopedFlushDenormals ftz;
    const std::vector<float> in = noise(static_cast<size_t>(fs), 3);
    auto e = steadyEngine(in, benchBuild(state));
    constexpr size_t block = 512;
    std::vector<float> outL(block), outR(block);
    size_t start = 0;
    for (auto _ : state)
    {
        e->process(in.data() + start, in.data() + in.size() - block - start, outL.data(), outR.data(), block);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        start = start + 2 * block > in.size() ? 0 : start + block;
    }
    // Each iteration covers 512 / 48000 ≈ 0.0107 s of audio, and inverting the per-iteration rate
    // gives CPU seconds per audio second.
    state.counters["RTF"] = benchmark::Counter(block / static_cast<double>(fs),
                                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineRealTimeFactor)->Apply(everyBuild);
