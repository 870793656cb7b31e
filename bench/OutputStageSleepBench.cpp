#include "orlune/ParameterTable.h"
#include "orlune/dsp/OutputStage.h"
#include "orlune/dsp/ScopedFlushDenormals.h"

#include "Noise.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace orlune::dsp;

namespace
{
constexpr float fs = 48000.0f;
constexpr int block = 512;
constexpr int seconds = 60;
constexpr size_t total = static_cast<size_t>(fs) * seconds;

// The plug-in's parameter defaults (the hall rings about 10 s down to the sleep floor).
ControlSnapshot defaults() { return orlune::controlsAtDefaults(); }

enum Scenario
{
    silence,        // 60 s of exact zeros
    burstThenQuiet, // 1 s of pink noise, then 59 s of exact zeros
    pink,           // 60 s of pink noise
};

struct Input
{
    std::vector<float> left, right;
};

const Input& input(Scenario scenario)
{
    static const Input inputs[3] = {
        {std::vector<float>(total, 0.0f), std::vector<float>(total, 0.0f)},
        [] {
            Input in{pinkNoise(total, 11), pinkNoise(total, 12)};
            std::fill(in.left.begin() + static_cast<long>(fs), in.left.end(), 0.0f);
            std::fill(in.right.begin() + static_cast<long>(fs), in.right.end(), 0.0f);
            return in;
        }(),
        {pinkNoise(total, 11), pinkNoise(total, 12)},
    };
    return inputs[scenario];
}
} // namespace

// A minute of audio at the defaults through a freshly prepared stage, in 512-sample blocks, with
// the engine allowed to sleep (sleep:1) or not (sleep:0). RTF: CPU seconds per second of audio.
static void BM_OutputStageMinute(benchmark::State& state)
{
    ScopedFlushDenormals ftz;
    const auto scenario = static_cast<Scenario>(state.range(0));
    const Input& in = input(scenario);
    const ControlSnapshot controls = defaults();
    std::vector<float> left(block), right(block);
    int sleptBlocks = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto stage = std::make_unique<OutputStage>();
        stage->prepare(fs);
        stage->sleepEnabled = state.range(1) != 0;
        sleptBlocks = 0;
        state.ResumeTiming();
        for (size_t start = 0; start < total; start += block)
        {
            std::copy_n(in.left.begin() + static_cast<long>(start), block, left.begin());
            std::copy_n(in.right.begin() + static_cast<long>(start), block, right.begin());
            stage->process(controls, left.data(), right.data(), block);
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
            sleptBlocks += stage->asleep() ? 1 : 0;
        }
    }
    state.counters["RTF"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["asleep_s"] = sleptBlocks * static_cast<double>(block) / fs;
}
BENCHMARK(BM_OutputStageMinute)
    ->ArgNames({"input", "sleep"})
    ->ArgsProduct({{silence, burstThenQuiet, pink}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
