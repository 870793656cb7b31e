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
    for (const float x : in)
        tank->process(x, x, 1.0f);
    return tank;
}
} // namespace

// ns per tank sample at 48 kHz in steady state (settings as the default hall).
static void BM_TankSample(benchmark::State& state)
{
    ScopedFlushDenormals ftz;
    const std::vector<float> in = noise(48000, 2);
    auto tank = settledHall(hallControls(), in, benchBuild(state));
    size_t n = 0;
    for (auto _ : state)
    {
        const StereoSample y = tank->process(in[n], in[(n + 7) % in.size()], 1.0f);
        benchmark::DoNotOptimize(y);
        n = n + 1 == in.size() ? 0 : n + 1;
    }
    state.SetItemsProcessed(state.iterations());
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
    size_t n = 0;
    for (auto _ : state)
    {
        if (tank->sizeFade >= 1.0f)
        {
            c.size = c.size == 0.75f ? 0.7f : 0.75f;
            tank->setControls(c);
        }
        const StereoSample y = tank->process(in[n], in[(n + 7) % in.size()], 1.0f);
        benchmark::DoNotOptimize(y);
        n = n + 1 == in.size() ? 0 : n + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TankSampleDuringSizeCrossfade)->Apply(everyBuild);
