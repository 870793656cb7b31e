#pragma once

namespace orlune::dsp
{

// The instruction sets the engine's hot loops are compiled for. The shipped binary holds all three
// and picks one when an engine is prepared, so it stays portable to any x86-64 processor.
enum class KernelBuild : int
{
    automatic = 0, // the ORLUNE_DSP_BUILD environment variable if set, else the best this CPU runs
    baseline = 1,  // x86-64 with SSE2
    avx2 = 2,      // AVX2 and FMA
    avx512 = 3,    // AVX-512 F, VL, DQ and BW
};

// True when this processor (and its OS) runs the build; baseline and automatic always.
bool kernelBuildSupported(KernelBuild build) noexcept;

// The build to run for a request: automatic becomes ORLUNE_DSP_BUILD ("baseline", "avx2",
// "avx512"; anything else is ignored) or the best supported build; a build the processor lacks
// falls back to the best supported one below it. Reads the environment: not on the audio thread.
KernelBuild resolveKernelBuild(KernelBuild requested) noexcept;

namespace detail
{
// resolveKernelBuild with the environment value (or null) and the processor's abilities given.
KernelBuild resolveKernelBuild(KernelBuild requested, const char* env, bool (*supported)(KernelBuild)) noexcept;
} // namespace detail

// "baseline", "avx2", "avx512" or "automatic".
const char* kernelBuildName(KernelBuild build) noexcept;

} // namespace orlune::dsp
