#pragma once

#include "vesk/FxProcessor.h"
#include "vesk/Param.h"

#include <functional>
#include <vector>

/** A minimal effect on the frame that records how it is called and lets a test choose its output. */
class TestEffect final : public vesk::FxProcessor
{
public:
    struct Call
    {
        int numSamples;
        bool blockStart;
        float firstLeft, firstRight;
    };

    TestEffect() : vesk::FxProcessor (layout(), "Test", 3.0) {}

    void prepareEffect (double rate, int maximumBlockSize) override
    {
        setLatencySamples (latency);
        preparedRate = rate;
        preparedBlockSize = maximumBlockSize;
        blockStartDuringPrepare = blockStart;
        calls.reserve (4096);
    }

    void processEffect (juce::AudioBuffer<float>& chunk) override
    {
        if (calls.size() < calls.capacity())
            calls.push_back ({ chunk.getNumSamples(), blockStart, chunk.getSample (0, 0), chunk.getSample (1, 0) });
        if (output)
            output (chunk);
    }

    void resetEffect() override { ++resets; }

    bool isEffectAsleep() const noexcept override { return asleep; }

    std::vector<Call> calls;
    std::function<void (juce::AudioBuffer<float>&)> output;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    bool blockStartDuringPrepare = false;
    int resets = 0;
    int latency = 0;     // reported from the next prepare
    bool asleep = false; // what the effect says of itself

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (vesk::param::pct ("amount", "Amount", 0.5f));
        return l;
    }
};

/** Sets a parameter's normalised value as a host would. */
inline void setParameter (vesk::FxProcessor& p, const char* id, float normalised)
{
    p.state.getParameter (id)->setValueNotifyingHost (normalised);
}

/** Runs one host block of `numSamples` through `p`, filled by `fill (channel, index)`. */
template <typename Fill>
juce::AudioBuffer<float> runBlock (juce::AudioProcessor& p, int numSamples, Fill fill, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, fill (c, i));
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return buffer;
}
