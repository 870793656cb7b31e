#pragma once

#include "orlune/dsp/ControlSnapshot.h"
#include "orlune/dsp/CorrelatedCrossfade.h"
#include "orlune/dsp/DcBlocker.h"
#include "orlune/dsp/DecayDesign.h"
#include "orlune/dsp/DelayLine.h"
#include "orlune/dsp/KernelBuild.h"
#include "orlune/dsp/LineBank.h"
#include "orlune/dsp/LineFilter.h"
#include "orlune/dsp/LineWalkers.h"
#include "orlune/dsp/Smoother.h"
#include "orlune/dsp/StereoSample.h"
#include "orlune/dsp/TankType.h"

namespace orlune::dsp::test
{

// The reverb tank defined one sample at a time, every stage in signal order, from the engine's
// small blocks (DelayLine, LineFilter, LineWalkers, hadamardMix, DcBlocker, the decay design):
// what ReverbTank's chunked passes must give, value for value. No chunks, passes or spans.
//
// The 32 lines live in a LineBank for its two reads of a single position: the definition
// (the sequential 48-tap sum of DelayLine::readSinc) or, one read at a time, the kernel of the
// bank's build, whose sums are formed in another order. Its source is built with
// -ffp-contract=off, so every float operation rounds as it is written.
//
// The state is public for tests to read. Not copyable (the line bank is not).
struct ReferenceTank
{
    enum class SincRead
    {
        definition,
        kernel,
    };

    void prepare(float fs, TankType tankType, KernelBuild build, SincRead sincRead);
    void setControls(const TankControls& ctl);
    void clear();
    StereoSample process(float inL, float inR, float inputGain);

    // Old and new values of a crossfaded setting and the fade's 0..1 progress (1 = settled).
    struct Fade
    {
        float from = 0.0f;
        float to = 0.0f;
        float at = 1.0f;
    };

    TankType type = TankType::room;
    float sampleRate = 44100.0f;
    SincRead read = SincRead::definition;
    float baseLength[tankLines] = {};
    TankControls controls;
    float calibrationKey[9] = {};
    float solvedDecay = 2.5f;
    DecaySet decays;
    LineBank lines;
    DelayLine allpassA[8], allpassB[8];
    float allpassLength[8][2] = {};
    DelayLine preDelayLeft, preDelayRight;
    LineFilterBank filterBank; // for its prepare and reset only: each filter runs on its own
    LineWalkers walkers;
    Smoother diffusionSmoother, motionSmoother;
    DcBlocker dcLeft, dcRight;
    Fade size;     // sizes 0..1
    Fade preDelay; // read positions, samples
    CorrelatedCrossfade preDelayCrossfade;
    float freezeAmount = 0.0f;
    float frozenPos[tankLines] = {};
    uint32_t designCounter = 0;
    uint32_t dirtyMask = 0xFFFFFFFFu;
    bool firstRun = true;

private:
    float readSinc(int line, double pos) const;
    void design(int line, float scale);
};

} // namespace orlune::dsp::test
