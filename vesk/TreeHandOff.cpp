/*
 * Keeps a locked copy of a value tree's root properties for any thread to read, and moves every
 * change to the tree onto the message thread. Setters update the copy at once under copyLock and
 * queue a closure. enqueue then flushes at once where the tree may be touched, or else schedules
 * handleAsyncUpdate, and flush drains the queue in batches. The listener keeps the copy in step
 * with changes made directly on the tree, including a reassignment.
 */
#include "vesk/TreeHandOff.h"

namespace vesk
{
TreeHandOff::TreeHandOff (juce::ValueTree& treeToGuard) : tree (treeToGuard)
{
    // The copy starts from the tree as it is; later changes reach it through the listener.
    copy = propertiesOf (tree);
    tree.addListener (this);
}

TreeHandOff::~TreeHandOff()
{
    // No scheduled flush is delivered once this is being destroyed.
    cancelPendingUpdate();
    tree.removeListener (this);
}

juce::NamedValueSet TreeHandOff::propertiesOf (const juce::ValueTree& tree)
{
    juce::NamedValueSet properties;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        properties.set (name, tree.getProperty (name));
    }
    return properties;
}

bool TreeHandOff::mayTouchTree()
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}

juce::var TreeHandOff::getProperty (const juce::Identifier& name, const juce::var& fallback) const
{
    const std::scoped_lock lock (copyLock);
    if (const auto* value = copy.getVarPointer (name))
        return *value;
    return fallback;
}

juce::NamedValueSet TreeHandOff::getProperties() const
{
    const std::scoped_lock lock (copyLock);
    return copy;
}

void TreeHandOff::setProperties (const juce::NamedValueSet& values)
{
    {
        const std::scoped_lock lock (copyLock);
        for (const auto& value : values)
            copy.set (value.name, value.value);
    }
    // The set is captured by value, and a null undo manager keeps the change out of the history.
    enqueue ([this, values]
             {
                 for (const auto& value : values)
                     tree.setProperty (value.name, value.value, nullptr);
             });
}

void TreeHandOff::replaceProperties (const juce::NamedValueSet& values, std::function<void()> afterwards)
{
    {
        const std::scoped_lock lock (copyLock);
        copy = values;
    }
    enqueue ([this, values, afterwards = std::move (afterwards)]
             {
                 // Backwards, so a removal never shifts a property not yet visited.
                 for (int i = tree.getNumProperties(); --i >= 0;)
                     if (const auto name = tree.getPropertyName (i); ! values.contains (name))
                         tree.removeProperty (name, nullptr);
                 for (const auto& value : values)
                     tree.setProperty (value.name, value.value, nullptr);
                 if (afterwards)
                     afterwards();
             });
}

void TreeHandOff::enqueue (std::function<void()> change)
{
    {
        const std::scoped_lock lock (queueLock);
        queue.push_back (std::move (change));
    }
    // On a thread that may touch the tree, flushing right after queuing runs any earlier queued
    // changes first, which keeps the order asked.
    if (mayTouchTree())
        flush();
    else
        triggerAsyncUpdate();
}

void TreeHandOff::flush()
{
    jassert (mayTouchTree());
    // A change may ask for another (a listener setting a property): that one joins the queue and runs
    // in this same loop, after the changes before it.
    if (flushing)
        return;
    flushing = true;
    for (;;)
    {
        // Swapped out under the lock so the changes run unlocked and may queue more.
        std::vector<std::function<void()>> batch;
        {
            const std::scoped_lock lock (queueLock);
            batch.swap (queue);
        }
        if (batch.empty())
            break;
        for (auto& change : batch)
            change();
    }
    flushing = false;
}

void TreeHandOff::handleAsyncUpdate()
{
    flush();
}

void TreeHandOff::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // Only the root's own properties are copied.
    if (changed != tree)
        return;
    const std::scoped_lock lock (copyLock);
    if (const auto* value = changed.getPropertyPointer (property))
        copy.set (property, *value);
    else
        copy.remove (property);
}

void TreeHandOff::valueTreeRedirected (juce::ValueTree& changed)
{
    const std::scoped_lock lock (copyLock);
    copy = propertiesOf (changed);
}
} // namespace vesk
