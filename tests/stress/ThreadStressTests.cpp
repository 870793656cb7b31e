// One instance used from every thread a host and its editor use at once: the audio thread
// processing blocks, a host thread automating parameters, a host thread saving and restoring the
// project and changing programs, a thread reading and resetting the meters, and this thread, the
// message thread, running JUCE's messages and timers and the editor's undo, redo, page state and
// value changes. Built for the sanitizer runs, where ThreadSanitizer reports any unsynchronised access
// these threads make.
#include "vesk/FxProcessor.h"
#include "vesk/web/LevelsEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr float inputLevel = 0.5f;
constexpr int runMs = 3000;

std::unique_ptr<vesk::FxProcessor> makePlugin()
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    std::unique_ptr<vesk::FxProcessor> fx (dynamic_cast<vesk::FxProcessor*> (processor.get()));
    if (fx != nullptr)
        processor.release();
    return fx;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

/** Counts one thread's rounds; the test checks that every thread really ran alongside the others. */
struct Progress
{
    std::atomic<long> blocks { 0 };
    std::atomic<long> automations { 0 };
    std::atomic<long> stateRounds { 0 };
    std::atomic<long> meterReads { 0 };
};

/** A JUCE timer running a function on the message thread. */
struct CallbackTimer final : juce::Timer
{
    explicit CallbackTimer (std::function<void()> tickToRun) : tick (std::move (tickToRun)) {}
    void timerCallback() override { tick(); }
    std::function<void()> tick;
};
} // namespace

TEST (ThreadStress, HostThreadsAndTheEditorShareOneInstanceSafely)
{
    auto fx = makePlugin();
    ASSERT_NE (fx, nullptr);
    fx->prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<bool> outputFinite { true };
    Progress progress;

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, inputLevel * (2.0f * random.nextFloat() - 1.0f));
            fx->processBlock (buffer, midi);
            if (! allFinite (buffer))
                outputFinite = false;
            ++progress.blocks;
        }
    });

    // Host automation: one gesture per change, any parameter ("bypass" included), anywhere in range;
    // hosts also ask for the current program and the tail from threads of their own.
    std::thread automation ([&] {
        const auto& parameters = fx->getParameters();
        juce::Random random (2);
        while (! stop.load())
        {
            auto* parameter = parameters[random.nextInt (parameters.size())];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (random.nextFloat());
            parameter->endChangeGesture();
            juce::ignoreUnused (fx->getCurrentProgram(), fx->getTailLengthSeconds());
            ++progress.automations;
            std::this_thread::yield();
        }
    });

    // The editor's meters, read and reset by one atomic exchange each as its timer does, here as often
    // as possible so that the reads meet the audio thread's writes.
    bool metersInRange = true;
    std::thread meters ([&] {
        while (! stop.load())
        {
            const auto in = fx->inputPeak.exchange (0.0f);
            const auto out = fx->outputPeak.exchange (0.0f);
            // The input meter sees the sanitised input, never above what was fed in.
            metersInRange = metersInRange && in >= 0.0f && in <= inputLevel && std::isfinite (out) && out >= 0.0f;
            ++progress.meterReads;
            std::this_thread::yield();
        }
    });

    // Hosts save, restore and change programs from threads of their own, not only the message thread.
    std::thread host ([&] {
        juce::MemoryBlock saved;
        juce::Random random (3);
        while (! stop.load())
        {
            fx->getStateInformation (saved);
            fx->setCurrentProgram (random.nextInt (fx->getNumPrograms()));
            juce::ignoreUnused (fx->getProgramName (fx->getCurrentProgram()), fx->getPresetName());
            fx->setStateInformation (saved.getData(), (int) saved.getSize());
            ++progress.stateRounds;
            std::this_thread::yield();
        }
    });

    // The message thread: JUCE's own messages and timers (the value-tree state's among them) and what
    // the editor does there: its "levels" event, undo and redo, the page's state and value changes.
    juce::Random random (4);
    int editorRounds = 0;
    CallbackTimer editor ([&] {
        juce::ignoreUnused (vesk::web::makeLevelsEvent (*fx));
        switch (random.nextInt (4))
        {
            case 0: fx->undoRedo (random.nextBool()); break;
            case 1: fx->state.state.setProperty ("ui", juce::String (random.nextInt()), nullptr); break;
            case 2: fx->applyValues (juce::JSON::parse (R"({"mix": )" + juce::String (random.nextFloat()) + "}")); break;
            default: fx->state.copyState(); break;
        }
        ++editorRounds;
    });
    editor.startTimer (1);
    juce::Timer::callAfterDelay (runMs, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
    editor.stopTimer();

    stop = true;
    audio.join();
    automation.join();
    host.join();
    meters.join();

    EXPECT_TRUE (outputFinite.load());
    EXPECT_TRUE (metersInRange);
    EXPECT_EQ (fx->changeSequence.load() % 2, 0) << "a group of parameter changes was left open";
    for (const auto& [role, rounds] : { std::pair { "audio blocks", progress.blocks.load() },
                                        std::pair { "automation changes", progress.automations.load() },
                                        std::pair { "state rounds", progress.stateRounds.load() },
                                        std::pair { "meter reads", progress.meterReads.load() } })
        EXPECT_GT (rounds, 10) << role;
    EXPECT_GT (editorRounds, 10);

    // What the threads left behind is a whole, restorable state.
    juce::MemoryBlock saved;
    fx->getStateInformation (saved);
    auto restored = makePlugin();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    for (auto* parameter : fx->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_NEAR (restored->state.getParameter (ranged->getParameterID())->getValue(), ranged->getValue(), 1e-5f)
            << ranged->getParameterID();
    }
    fx->releaseResources();
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
