#include "orlune/dsp/DelayLine.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace orlune::dsp;

namespace
{
// 32 lines of hall size at 48 kHz read at slowly moving positions, as a tank reads them.
struct Lines
{
    std::vector<DelayLine> lines = std::vector<DelayLine>(32);
    std::vector<double> pos = std::vector<double>(32);

    Lines()
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < 32; ++i)
        {
            lines[i].allocate(6000);
            for (int n = 0; n < 8192; ++n)
                lines[i].write(u(rng));
            pos[i] = 1000.0 + 150.0 * i + 0.37;
        }
    }
};

template <typename Read>
void readAll(benchmark::State& state, Read read)
{
    Lines l;
    double wobble = 0.0;
    for (auto _ : state)
    {
        wobble += 0.001;
        float sum = 0.0f;
        for (int i = 0; i < 32; ++i)
            sum += read(l.lines[i], l.pos[i] + wobble);
        benchmark::DoNotOptimize(sum);
        if (wobble > 10.0)
            wobble = 0.0;
    }
    state.SetItemsProcessed(state.iterations() * 32);
    // Seconds per read, shown with an SI prefix (n = ns).
    state.counters["per_read"] = benchmark::Counter(32, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

// ns per readSinc through the run-time dispatched kernel (what the plug-in uses).
static void BM_ReadSinc(benchmark::State& state)
{
    readAll(state, [](const DelayLine& line, double p) { return line.readSinc(p); });
}
BENCHMARK(BM_ReadSinc);

static void BM_ReadSincBaseline(benchmark::State& state)
{
    readAll(state, [](const DelayLine& line, double p) { return detail::readSincBaseline(line, p); });
}
BENCHMARK(BM_ReadSincBaseline);

static void BM_ReadSincScalarDefinition(benchmark::State& state)
{
    readAll(state, [](const DelayLine& line, double p) { return line.readSincScalar(p); });
}
BENCHMARK(BM_ReadSincScalarDefinition);
