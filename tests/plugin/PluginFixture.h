#pragma once

#include "vesk/FxProcessor.h"

#include <functional>
#include <memory>
#include <vector>

/** A prepared instance of the product's effect with helpers to set parameters in real units and
    run whole signals through it in host blocks. */
struct Plugin
{
    explicit Plugin (double sampleRate = 48000.0, int blockSize = 512) : blockSize (blockSize)
    {
        auto* created = createPluginFilter();
        fx.reset (dynamic_cast<vesk::FxProcessor*> (created));
        fx->prepareToPlay (sampleRate, blockSize);
    }

    /** Sets a parameter as a host would, by its real value. */
    void set (const char* id, float value)
    {
        auto* p = fx->state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    /** A group change, as a preset load makes it: all values at once and a new change count. */
    void setGroup (std::initializer_list<std::pair<const char*, float>> values)
    {
        ++fx->changeSequence;
        for (const auto& [id, value] : values)
            set (id, value);
        ++fx->presetSerial;
        ++fx->changeSequence;
    }

    /** Processes `left`/`right` in place in host blocks; `beforeBlock (sampleIndex)` runs before each. */
    void run (std::vector<float>& left, std::vector<float>& right, const std::function<void (int)>& beforeBlock = {})
    {
        juce::MidiBuffer midi;
        const auto total = (int) left.size();
        for (int pos = 0; pos < total; pos += blockSize)
        {
            if (beforeBlock)
                beforeBlock (pos);
            const auto n = std::min (blockSize, total - pos);
            float* channels[2] = { left.data() + pos, right.data() + pos };
            juce::AudioBuffer<float> block (channels, 2, n);
            fx->processBlock (block, midi);
        }
    }

    std::unique_ptr<vesk::FxProcessor> fx;
    int blockSize;
};
