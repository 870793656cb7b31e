#include "orlune/dsp/LineBank.h"

#include "Builds.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace orlune::dsp;

namespace
{
// 32 lines of hall size at 48 kHz filled with noise, read at slowly moving positions as a tank
// reads them. The bank's write index stays put, so this is the bare read: guard-zone buffers,
// contiguous windows, table rows in load order.
struct Bank
{
    LineBank bank;
    std::vector<double> pos = std::vector<double>(32);

    explicit Bank(KernelBuild build)
    {
        int sizes[32];
        for (int& n : sizes)
            n = 6000;
        bank.allocate(sizes, build);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        float x[32];
        for (int n = 0; n < 8192; ++n)
        {
            for (float& v : x)
                v = u(rng);
            bank.write(x);
        }
        for (int i = 0; i < 32; ++i)
            pos[i] = 1000.0 + 150.0 * i + 0.37;
    }
};

void perRead(benchmark::State& state, int readsPerIteration)
{
    state.SetItemsProcessed(state.iterations() * readsPerIteration);
    // Seconds per read, shown with an SI prefix (n = ns).
    state.counters["per_read"] =
        benchmark::Counter(readsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

// ns per sinc read, 32 lines at a time, in each build.
static void BM_BankReadSinc(benchmark::State& state)
{
    Bank b(benchBuild(state));
    alignas(32) double pos[32];
    alignas(32) float out[32];
    double wobble = 0.0;
    for (auto _ : state)
    {
        wobble = wobble > 10.0 ? 0.0 : wobble + 0.001;
        for (int i = 0; i < 32; ++i)
            pos[i] = b.pos[i] + wobble;
        b.bank.readSinc(pos, out);
        benchmark::DoNotOptimize(out);
    }
    perRead(state, 32);
}
BENCHMARK(BM_BankReadSinc)->Apply(everyBuild);

// As the tank reads: one write per line before each 32 reads, so every window slides a sample
// per iteration onto memory last touched a delay ago, with hall-sized lines at 48 kHz.
static void BM_BankWriteAndReadSinc(benchmark::State& state)
{
    Bank b(benchBuild(state));
    alignas(32) double pos[32];
    alignas(32) float out[32];
    alignas(32) float x[32];
    for (int i = 0; i < 32; ++i)
    {
        pos[i] = b.pos[i];
        x[i] = 0.001f * static_cast<float>(i);
    }
    for (auto _ : state)
    {
        b.bank.readSinc(pos, out);
        for (int i = 0; i < 32; ++i)
            x[i] = out[i] * 0.5f + x[i] * 0.25f;
        b.bank.write(x);
    }
    perRead(state, 32);
}
BENCHMARK(BM_BankWriteAndReadSinc)->Apply(everyBuild);

// The definition (sequential scalar sum), for scale.
static void BM_BankReadSincScalarDefinition(benchmark::State& state)
{
    Bank b(KernelBuild::baseline);
    double wobble = 0.0;
    for (auto _ : state)
    {
        wobble = wobble > 10.0 ? 0.0 : wobble + 0.001;
        float sum = 0.0f;
        for (int i = 0; i < 32; ++i)
            sum += b.bank.readSincScalar(i, b.pos[i] + wobble);
        benchmark::DoNotOptimize(sum);
    }
    perRead(state, 32);
}
BENCHMARK(BM_BankReadSincScalarDefinition);
