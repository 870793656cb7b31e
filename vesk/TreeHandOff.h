#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>
#include <vector>

namespace vesk
{
/** Lets any thread read a value tree's own properties and change the tree, while the tree, its
    listeners and its undo history are only ever touched on the message thread.

    Reads come from a copy of the root's properties that is updated at once, by every change made
    through this type and by every change the message thread makes to the tree. A change asked for on
    another thread is queued and applied on the message thread, in the order asked, before any change
    that thread asks for later. Queued changes never run on the audio thread, and nothing here locks
    for longer than a copy of the properties. */
class TreeHandOff final : private juce::ValueTree::Listener, private juce::AsyncUpdater
{
public:
    /** `tree` must outlive this and may be reassigned (its listeners stay); message thread. */
    explicit TreeHandOff (juce::ValueTree& tree);
    ~TreeHandOff() override;

    /** Whether the calling thread may touch the tree now: the message thread, or any thread when
        there is no message manager (a process without one has no thread to hand changes to). */
    static bool mayTouchTree();

    /** A tree's own properties (not its children's). */
    static juce::NamedValueSet propertiesOf (const juce::ValueTree& tree);

    /** The root's property `name` as last set, or `fallback`; any thread. */
    juce::var getProperty (const juce::Identifier& name, const juce::var& fallback = {}) const;
    /** All of the root's properties as last set; any thread. */
    juce::NamedValueSet getProperties() const;

    /** Sets root properties (no undo step): on the message thread at once, elsewhere queued, with the
        copy showing them at once either way. */
    void setProperties (const juce::NamedValueSet& values);
    /** Replaces all of the root's properties (no undo step), then runs `afterwards` with the tree: on
        the message thread at once, elsewhere queued, with the copy showing them at once either way. */
    void replaceProperties (const juce::NamedValueSet& values, std::function<void()> afterwards);

    /** Runs what is queued now; message thread. */
    void flush();

private:
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& changed) override;
    void handleAsyncUpdate() override;
    void enqueue (std::function<void()> change);

    juce::ValueTree& tree;
    mutable std::mutex copyLock;
    juce::NamedValueSet copy;
    std::mutex queueLock;
    std::vector<std::function<void()>> queue;
    bool flushing = false;

    JUCE_DECLARE_NON_COPYABLE (TreeHandOff)
};
} // namespace vesk
