#pragma once

#include "orlune/dsp/KernelBuild.h"

#include <benchmark/benchmark.h>

// Benchmarks over the shipped builds take the build as their argument (1 baseline, 2 AVX2/FMA,
// 3 AVX-512) and are labelled with its name; a build this processor lacks is skipped.
inline orlune::dsp::KernelBuild benchBuild(benchmark::State& state)
{
    const auto build = static_cast<orlune::dsp::KernelBuild>(state.range(0));
    state.SetLabel(orlune::dsp::kernelBuildName(build));
    if (!orlune::dsp::kernelBuildSupported(build))
        state.SkipWithError("this processor lacks the build");
    return build;
}

inline void everyBuild(benchmark::internal::Benchmark* b)
{
    b->ArgName("build")->Arg(1)->Arg(2)->Arg(3);
}
