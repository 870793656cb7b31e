#include "orlune/Parameters.h"
#include "orlune/dsp/OutputStage.h"

#include "vesk/FxProcessor.h"

#include <limits>

namespace
{
using orlune::dsp::ControlSnapshot;
using orlune::dsp::OutputStage;
using orlune::dsp::TankControls;

constexpr double defaultTailSeconds = 20.0;

/** The atomic raw values of one tank's own parameters and the ones both tanks share. */
struct TankParameters
{
    std::atomic<float>*size, *decay, *damp, *preDelay, *diffusion, *motion, *lowCut, *bassMult, *trebleMult,
        *bassXover, *trebleXover, *freeze, *motionRate, *drift;
};

/** Fills a tank's controls from its parameters' raw values. */
TankControls readTankControls (const TankParameters& p) noexcept
{
    TankControls c;
    c.size = p.size->load (std::memory_order_relaxed);
    c.decay = p.decay->load (std::memory_order_relaxed);
    c.damp = p.damp->load (std::memory_order_relaxed);
    c.preDelay = p.preDelay->load (std::memory_order_relaxed);
    c.diffusion = p.diffusion->load (std::memory_order_relaxed);
    c.motion = p.motion->load (std::memory_order_relaxed);
    c.lowCut = p.lowCut->load (std::memory_order_relaxed);
    c.bassMult = p.bassMult->load (std::memory_order_relaxed);
    c.trebleMult = p.trebleMult->load (std::memory_order_relaxed);
    c.bassXover = p.bassXover->load (std::memory_order_relaxed);
    c.trebleXover = p.trebleXover->load (std::memory_order_relaxed);
    c.freeze = p.freeze->load (std::memory_order_relaxed) > 0.5f;
    c.motionRate = p.motionRate->load (std::memory_order_relaxed);
    c.drift = p.drift->load (std::memory_order_relaxed);
    return c;
}

/** The reverb: two engines behind a click-free handover, the dry/wet mix, output gain and ducker. */
class OrlunePlugin final : public vesk::FxProcessor
{
public:
    OrlunePlugin()
        : vesk::FxProcessor (orlune::createParameterLayout(), "Orlune", defaultTailSeconds),
          room (tankParameters ("room_")),
          hall (tankParameters ("hall_"))
    {
        takeSnapshot();
    }

    void prepareEffect (double sampleRate, int) override
    {
        takeSnapshot();
        stage.prepare ((float) sampleRate);
    }

    void processEffect (juce::AudioBuffer<float>& chunk) override
    {
        takeSnapshot();
        stage.process (controls, chunk.getWritePointer (0), chunk.getWritePointer (1), chunk.getNumSamples());
    }

    void resetEffect() override { stage.reset(); }

    bool isEffectAsleep() const noexcept override { return stage.asleep(); }

    /** The page's --bg (orlune/web/style.css). */
    juce::Colour getEditorBackdrop() const override { return juce::Colour (22, 22, 24); }

    double getEffectTailSeconds() const override
    {
        if (freeze->load() > 0.5f)
            return std::numeric_limits<double>::infinity();
        const auto fs = getSampleRate() > 0.0 ? (float) getSampleRate() : 48000.0f;
        return OutputStage::tailSeconds (readTankControls (room), readTankControls (hall), (int) routing->load() == 1, fs);
    }

private:
    std::atomic<float>* raw (const juce::String& id) const { return state.getRawParameterValue (id); }

    TankParameters tankParameters (const juce::String& prefix) const
    {
        return { raw (prefix + "size"), raw (prefix + "decay"), raw (prefix + "damp"), raw (prefix + "predelay"),
                 raw ("diffusion"), raw ("motion"), raw ("lowcut"), raw ("bassmult"), raw ("treblemult"),
                 raw ("bassxover"), raw ("treblexover"), raw ("freeze"), raw ("motion_rate"), raw ("drift") };
    }

    /** Copies every parameter into `controls` at a block start, unless a group of changes is under
        way (odd or moving `changeSequence`): then this block keeps the previous snapshot. */
    void takeSnapshot() noexcept
    {
        if (! blockStart)
            return;
        snapshotTaken = true;

        const auto sequence = changeSequence.load (std::memory_order_acquire);
        if ((sequence & 1) != 0)
            return;

        ControlSnapshot next = controls;
        next.changeCount = (int32_t) ((uint32_t) presetSerial.load() + (uint32_t) applySerial.load());
        const auto bypassValue = bypass->load (std::memory_order_relaxed);
        next.room = readTankControls (room);
        next.hall = readTankControls (hall);
        next.blend = blend->load (std::memory_order_relaxed);
        next.series = (int) routing->load (std::memory_order_relaxed) == 1;
        next.width = width->load (std::memory_order_relaxed);
        next.mix = mix->load (std::memory_order_relaxed);
        next.outputDb = output->load (std::memory_order_relaxed);
        next.duck = duck->load (std::memory_order_relaxed);
        next.duckThresholdDb = duckThreshold->load (std::memory_order_relaxed);
        next.duckReleaseMs = duckRelease->load (std::memory_order_relaxed);

        if (changeSequence.load (std::memory_order_acquire) != sequence)
            return;
        controls = next;
        bypassed = bypassValue > 0.5f;
    }

    const TankParameters room, hall;
    std::atomic<float>* const blend = raw ("blend");
    std::atomic<float>* const routing = raw ("routing");
    std::atomic<float>* const width = raw ("width");
    std::atomic<float>* const mix = raw ("mix");
    std::atomic<float>* const output = raw ("output");
    std::atomic<float>* const duck = raw ("duck");
    std::atomic<float>* const duckThreshold = raw ("duck_threshold");
    std::atomic<float>* const duckRelease = raw ("duck_release");
    std::atomic<float>* const freeze = raw ("freeze");
    std::atomic<float>* const bypass = raw ("bypass");

    OutputStage stage;
    ControlSnapshot controls;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrlunePlugin();
}
