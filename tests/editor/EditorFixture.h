#pragma once

#include "FakeTransport.h"

#include "../frame/PluginUnderTest.h"
#include "vesk/web/WebEditor.h"

#include <memory>

namespace juce
{
// The message loop's own step (juce_events, Linux); modal loops are not compiled into the plug-in.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** The product's processor with its editor on a fake transport, the page spoken for by a test. */
struct EditorFixture
{
    std::unique_ptr<vesk::FxProcessor> processor = makePlugin();
    FakeTransport::Shared shared;
    std::unique_ptr<vesk::WebEditor> editor =
        std::make_unique<vesk::WebEditor> (*processor, std::make_unique<FakeTransport> (shared));
    FakePage page { shared };

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor->state.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());
        return *p;
    }

    /** Lets the value-tree state's and the attachments' asynchronous work run. */
    static void pump (int ms = 30)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }
};
