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

// ns per sinc read as the tank reads a chunk: each line in turn, 64 samples ahead, the positions
// walking 0.004 samples a sample (a few table rows a chunk), in each build.
static void BM_BankReadSinc(benchmark::State& state)
{
    constexpr int ahead = 64;
    Bank b(benchBuild(state));
    alignas(64) double pos[ahead];
    alignas(64) float out[ahead];
    double wobble = 0.0;
    for (auto _ : state)
    {
        wobble = wobble > 10.0 ? 0.0 : wobble + 0.13;
        for (int i = 0; i < 32; ++i)
        {
            for (int j = 0; j < ahead; ++j)
                pos[j] = b.pos[i] + wobble + 0.004 * j;
            b.bank.readSinc(i, pos, ahead, out);
            benchmark::DoNotOptimize(out);
        }
    }
    perRead(state, 32 * ahead);
}
BENCHMARK(BM_BankReadSinc)->Apply(everyBuild);

// The same reads one sample at a time, 32 lines a sample (each call reads one line and fills the
// rest of its eight lanes with dropped reads, so this costs eight reads per useful one): the
// cost of a read whose table rows and window come from the second-level cache, as when every
// sample visits all 32 lines.
static void BM_BankReadSincSampleBySample(benchmark::State& state)
{
    Bank b(benchBuild(state));
    double wobble = 0.0;
    for (auto _ : state)
    {
        wobble = wobble > 10.0 ? 0.0 : wobble + 0.004;
        for (int i = 0; i < 32; ++i)
        {
            const double pos = b.pos[i] + wobble;
            float out;
            b.bank.readSinc(i, &pos, 1, &out);
            benchmark::DoNotOptimize(out);
        }
    }
    perRead(state, 32 * 8);
}
BENCHMARK(BM_BankReadSincSampleBySample)->Apply(everyBuild);

// As the tank runs: a chunk of 64 samples' reads of every line, then the chunk's 64 writes in one
// go, so every window slides along memory last touched a delay ago, with hall-sized lines at 48 kHz.
static void BM_BankWriteAndReadSinc(benchmark::State& state)
{
    constexpr int ahead = 64;
    Bank b(benchBuild(state));
    alignas(64) double pos[ahead];
    alignas(64) float out[32][ahead];
    alignas(64) float rows[ahead][32];
    alignas(32) float x[32];
    for (int i = 0; i < 32; ++i)
        x[i] = 0.001f * static_cast<float>(i);
    for (auto _ : state)
    {
        for (int i = 0; i < 32; ++i)
        {
            for (int j = 0; j < ahead; ++j)
                pos[j] = b.pos[i] + 0.004 * j;
            b.bank.readSinc(i, pos, ahead, out[i]);
        }
        for (int j = 0; j < ahead; ++j)
            for (int i = 0; i < 32; ++i)
                rows[j][i] = x[i] = out[i][j] * 0.5f + x[i] * 0.25f;
        b.bank.write(&rows[0][0], ahead);
    }
    perRead(state, 32 * ahead);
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
