#include "orlune/dsp/ReverbTank.h"
#include "orlune/dsp/ScopedFlushDenormals.h"

#include "Builds.h"
#include "Noise.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace orlune::dsp;

namespace
{
// The default hall's size and decay.
TankControls hallControls()
{
    TankControls c;
    c.size = 0.75f;
    c.decay = 4.5f;
    return c;
}

// A hall tank at 48 kHz on `c`, run through `in` once: past its first designs and fades.
std::unique_ptr<ReverbTank> settledHall(const TankControls& c, const std::vector<float>& in, KernelBuild build)
{
    auto tank = std::make_unique<ReverbTank>();
    tank->prepare(48000.0f, TankType::hall, build);
    tank->setControls(c);
    const std::vector<float> gain(in.size(), 1.0f);
    std::vector<float> outL(in.size()), outR(in.size());
    tank->process(in.data(), in.data(), gain.data(), outL.data(), outR.data(), static_cast<int>(in.size()));
    return tank;
}
} // namespace

// Samples per process call, as the engine gives them.
constexpr size_t block = 64;

// ns per tank sample at 48 kHz in steady state (settings as the default hall), in blocks of 64.
static void BM_TankSample(benchmark::State& state)
{
    ScopedFlushDenormals ftz;
    const std::vector<float> in = noise(48000, 2);
    auto tank = settledHall(hallControls(), in, benchBuild(state));
    const std::vector<float> gain(block, 1.0f);
    std::vector<float> outL(block), outR(block);
    size_t n = 0;
    for (auto _ : state)
    {
        tank->process(in.data() + n, in.data() + in.size() - block - n, gain.data(), outL.data(), outR.data(), block);
        benchmark::DoNotOptimize(outL.data());
        n = n + 2 * block > in.size() ? 0 : n + block;
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_TankSample)->Apply(everyBuild);

// ns per tank sample while a size crossfade runs (64 sinc reads per sample): the size flips
// between two values, and each 50 ms fade is followed at once by the next.
static void BM_TankSampleDuringSizeCrossfade(benchmark::State& state)
{
    ScopedFlushDenormals ftz;
    const std::vector<float> in = noise(48000, 2);
    TankControls c = hallControls();
    auto tank = settledHall(c, in, benchBuild(state));
    const std::vector<float> gain(block, 1.0f);
    std::vector<float> outL(block), outR(block);
    size_t n = 0;
    for (auto _ : state)
    {
        if (tank->inspect().sizeFade >= 1.0f)
        {
            c.size = c.size == 0.75f ? 0.7f : 0.75f;
            tank->setControls(c);
        }
        tank->process(in.data() + n, in.data() + in.size() - block - n, gain.data(), outL.data(), outR.data(), block);
        benchmark::DoNotOptimize(outL.data());
        n = n + 2 * block > in.size() ? 0 : n + block;
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_TankSampleDuringSizeCrossfade)->Apply(everyBuild);

// ns per sample of a resting tank (silenced and settled, the default hall), in blocks of 64: what
// a sleeping engine still spends per tank, mostly its walkers.
static void BM_TankIdleSample(benchmark::State& state)
{
    ScopedFlushDenormals ftz;
    const std::vector<float> in = noise(48000, 2);
    auto tank = settledHall(hallControls(), in, benchBuild(state));
    tank->silence();
    tank->settle();
    for (auto _ : state)
    {
        tank->idle(static_cast<int>(block));
        benchmark::ClobberMemory(); // the idle calls change the tank, which outlives the loop
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_TankIdleSample)->Apply(everyBuild);
