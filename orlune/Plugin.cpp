#include "orlune/ParameterTable.h"
#include "orlune/Parameters.h"
#include "orlune/dsp/OutputStage.h"

#include "vesk/FxProcessor.h"

#include <array>
#include <limits>

namespace
{
using orlune::parameterTable;
using orlune::dsp::ControlSnapshot;
using orlune::dsp::OutputStage;

constexpr double defaultTailSeconds = 20.0;

/** The reverb: two engines behind a click-free handover, the dry/wet mix, output gain and ducker. */
class OrlunePlugin final : public vesk::FxProcessor
{
public:
    OrlunePlugin()
        : vesk::FxProcessor (orlune::createParameterLayout(), "Orlune", defaultTailSeconds),
          rawValues (rawValuesOfTable())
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
        ControlSnapshot now;
        readParameters (now);
        if (now.room.freeze)
            return std::numeric_limits<double>::infinity();
        const auto fs = getSampleRate() > 0.0 ? (float) getSampleRate() : 48000.0f;
        return OutputStage::tailSeconds (now.room, now.hall, now.series, fs);
    }

private:
    using RawValues = std::array<std::atomic<float>*, parameterTable.size()>;

    /** Each table row's atomic raw value, looked up once. */
    RawValues rawValuesOfTable() const
    {
        RawValues values {};
        for (size_t i = 0; i < parameterTable.size(); ++i)
            values[i] = state.getRawParameterValue (parameterTable[i].id);
        return values;
    }

    /** Every parameter's current raw value into the fields its row names. */
    void readParameters (ControlSnapshot& into) const noexcept
    {
        for (size_t i = 0; i < parameterTable.size(); ++i)
            orlune::applyValue (into, parameterTable[i], rawValues[i]->load (std::memory_order_relaxed));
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
        const auto bypassValue = rawValues[bypassRow]->load (std::memory_order_relaxed);
        readParameters (next);

        if (changeSequence.load (std::memory_order_acquire) != sequence)
            return;
        controls = next;
        bypassed = bypassValue > 0.5f;
    }

    static constexpr size_t bypassRow = orlune::rowIndex ("bypass");

    const RawValues rawValues;
    OutputStage stage;
    ControlSnapshot controls;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrlunePlugin();
}
