#include "orlune/ParameterTable.h"
#include "orlune/dsp/OutputStage.h"
#include "orlune/dsp/ScopedFlushDenormals.h"

#include "Builds.h"
#include "Noise.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

using namespace orlune::dsp;

// Heap bytes counted while countingHeap is set: every operator new of this program passes here.
// Frees are not subtracted, so a count covers what a piece of code allocates, not what it keeps.
namespace
{
std::atomic<bool> countingHeap{false};
std::atomic<size_t> countedBytes{0};

void* allocate(size_t n)
{
    if (countingHeap.load(std::memory_order_relaxed))
        countedBytes.fetch_add(n, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(size_t n, std::align_val_t a)
{
    if (countingHeap.load(std::memory_order_relaxed))
        countedBytes.fetch_add(n, std::memory_order_relaxed);
    const size_t align = static_cast<size_t>(a);
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void* operator new(size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace
{
constexpr float fs = 48000.0f;
constexpr int block = 512;

// The plug-in's parameter defaults.
ControlSnapshot defaults() { return orlune::controlsAtDefaults(); }

// Feeds one second of noise, block by block, from a rolling offset.
struct Feed
{
    std::vector<float> inL = noise(static_cast<size_t>(fs), 4);
    std::vector<float> inR = noise(static_cast<size_t>(fs), 5);
    std::vector<float> left = std::vector<float>(block), right = std::vector<float>(block);
    size_t start = 0;

    void run(OutputStage& stage, const ControlSnapshot& controls)
    {
        std::copy(inL.begin() + start, inL.begin() + start + block, left.begin());
        std::copy(inR.begin() + start, inR.begin() + start + block, right.begin());
        stage.process(controls, left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        start = start + 2 * block > inL.size() ? 0 : start + block;
    }
};

void reportRtf(benchmark::State& state)
{
    // CPU seconds per second of stereo audio.
    state.counters["RTF"] = benchmark::Counter(block / static_cast<double>(fs),
                                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

// The plug-in's wet and dry path at its defaults after a second of settling: one engine running.
static void BM_OutputStageRealTimeFactor(benchmark::State& state)
{
    ScopedFlushDenormals ftz;
    auto stage = std::make_unique<OutputStage>();
    stage->prepare(fs, benchBuild(state));
    const ControlSnapshot controls = defaults();
    Feed feed;
    for (int b = 0; b < static_cast<int>(fs) / block; ++b)
        feed.run(*stage, controls);
    for (auto _ : state)
        feed.run(*stage, controls);
    reportRtf(state);
}
BENCHMARK(BM_OutputStageRealTimeFactor)->Apply(everyBuild);

// Handovers back to back: whenever one ends, a group change (new changeCount, another room
// decay) starts the next, so both engines run in every block. Includes each handover's start
// (clearing the incoming engine, calibrating its tanks).
static void BM_OutputStageRealTimeFactorDuringHandover(benchmark::State& state)
{
    ScopedFlushDenormals ftz;
    auto stage = std::make_unique<OutputStage>();
    stage->prepare(fs, benchBuild(state));
    ControlSnapshot controls = defaults();
    Feed feed;
    for (int b = 0; b < static_cast<int>(fs) / block; ++b)
        feed.run(*stage, controls);
    int64_t blocks = 0, handoverBlocks = 0;
    for (auto _ : state)
    {
        if (!stage->engines.handover)
        {
            controls.changeCount += 1;
            controls.room.decay = controls.room.decay == 1.1270494f ? 1.5f : 1.1270494f;
        }
        feed.run(*stage, controls);
        ++blocks;
        handoverBlocks += stage->engines.handover ? 1 : 0;
    }
    reportRtf(state);
    state.counters["handover_share"] = blocks > 0 ? static_cast<double>(handoverBlocks) / blocks : 0.0;
}
BENCHMARK(BM_OutputStageRealTimeFactorDuringHandover)->Apply(everyBuild);

// Memory of one instance at 48 kHz: the object plus everything prepare allocates, in MiB.
static void BM_OutputStageMemoryPerInstance(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        countedBytes = 0;
        countingHeap = true;
        auto stage = std::make_unique<OutputStage>();
        stage->prepare(fs);
        countingHeap = false;
        bytes = countedBytes.load();
        benchmark::DoNotOptimize(stage.get());
    }
    state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["object_MiB"] = static_cast<double>(sizeof(OutputStage)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OutputStageMemoryPerInstance)->Iterations(3);
