/*
 * Chooses which instruction-set build the hot loops run. kernelBuildSupported asks the processor
 * on x86 builds; the resolver turns automatic into the environment's choice or avx512, then steps
 * down until the processor runs it; kernelBuildName gives each build's name.
 */
#include "orlune/dsp/KernelBuild.h"

#include "orlune/dsp/Simd.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace orlune::dsp
{

bool kernelBuildSupported(KernelBuild build) noexcept
{
#if ORLUNE_X86_BUILDS
    // __builtin_cpu_init has to run before __builtin_cpu_supports gives valid answers.
    __builtin_cpu_init();
    switch (build)
    {
    case KernelBuild::avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq")
            && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case KernelBuild::avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    default:
        return true;
    }
#else
    // Without x86 builds avx2 and avx512 report unsupported, so the resolver always ends at
    // baseline.
    return build == KernelBuild::baseline || build == KernelBuild::automatic;
#endif
}

KernelBuild resolveKernelBuild(KernelBuild requested) noexcept
{
    return detail::resolveKernelBuild(requested, std::getenv("ORLUNE_DSP_BUILD"), kernelBuildSupported);
}

KernelBuild detail::resolveKernelBuild(KernelBuild requested, const char* env, bool (*supported)(KernelBuild)) noexcept
{
    KernelBuild build = requested;
    if (build == KernelBuild::automatic)
    {
        // Automatic starts at the top build; an environment value naming a build replaces it, and
        // that choice still goes through the fallback loop below, so "avx512" on an AVX2-only
        // processor yields avx2.
        build = KernelBuild::avx512;
        if (env != nullptr)
            for (KernelBuild b : {KernelBuild::baseline, KernelBuild::avx2, KernelBuild::avx512})
                if (std::strcmp(env, kernelBuildName(b)) == 0)
                    build = b;
    }
    // Relies on the enum order baseline 1 < avx2 2 < avx512 3: avx512 unsupported but avx2
    // supported goes 3 to 2 and stops; baseline is never tested.
    while (build != KernelBuild::baseline && !supported(build))
        build = static_cast<KernelBuild>(static_cast<int>(build) - 1);
    return build;
}

const char* kernelBuildName(KernelBuild build) noexcept
{
    switch (build)
    {
    case KernelBuild::baseline:
        return "baseline";
    case KernelBuild::avx2:
        return "avx2";
    case KernelBuild::avx512:
        return "avx512";
    default:
        return "automatic";
    }
}

} // namespace orlune::dsp
