/*
 * Builds the browser's fixed configuration by value: each with... call copies the whole Options,
 * changes one field and returns the copy, so chained calls build up a result while any earlier
 * Options stays as it was. getInitialisationData then turns the collected function names, event
 * ids and named lists into the single object the page reads when it starts.
 */
#include "WebOptions.h"

namespace vesk::web
{
Options Options::withNativeFunction (const juce::Identifier& name, NativeFunction function) const
{
    auto copy = *this;
    copy.nativeFunctions.emplace_back (name, std::move (function));
    return copy;
}

Options Options::withEventListener (const juce::Identifier& eventId, EventListener listener) const
{
    auto copy = *this;
    copy.eventListeners.emplace_back (eventId, std::move (listener));
    return copy;
}

// Entries are lists keyed by name, so a second call with the same name appends to the existing
// list instead of adding a key. For example, slider relays "gain" and "mix" give "__juce__sliders"
// = ["gain", "mix"].
Options Options::withInitialisationData (const juce::String& name, const juce::var& value) const
{
    auto copy = *this;
    for (auto& entry : copy.initialisationData)
    {
        if (entry.first == name)
        {
            entry.second.add (value);
            return copy;
        }
    }
    copy.initialisationData.emplace_back (name, juce::Array<juce::var> { value });
    return copy;
}

Options Options::withResourceProvider (ResourceProvider provider) const
{
    auto copy = *this;
    copy.resourceProvider = std::move (provider);
    return copy;
}

// Only the pointer is stored, not the listener, so the listener must outlive any browser built
// from these options.
Options Options::withWebViewLifetimeListener (WebViewLifetimeListener* listener) const
{
    auto copy = *this;
    copy.lifetimeListeners.push_back (listener);
    return copy;
}

Options Options::withKeepPageLoadedWhenBrowserIsHidden() const
{
    auto copy = *this;
    copy.keepPageLoaded = true;
    return copy;
}

Options Options::withBackgroundColour (juce::Colour colour) const
{
    auto copy = *this;
    copy.viewSettings.background = colour;
    return copy;
}

Options Options::withDeveloperTools (bool enabled) const
{
    auto copy = *this;
    copy.viewSettings.developerTools = enabled;
    return copy;
}

juce::var Options::getInitialisationData() const
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    juce::Array<juce::var> functions, eventIds;
    for (const auto& f : nativeFunctions)
        functions.add (f.first.toString());
    // Several listeners may share one event id, but the page is given each id only once.
    for (const auto& l : eventListeners)
        eventIds.addIfNotAlreadyThere (l.first.toString());

#if JUCE_WINDOWS
    object->setProperty ("__juce__platform", juce::Array<juce::var> { "windows" });
#else
    object->setProperty ("__juce__platform", juce::Array<juce::var> { "linux" });
#endif
    object->setProperty ("__juce__functions", functions);
    object->setProperty ("__juce__registeredGlobalEventIds", eventIds);
    // The three relay lists are set to empty first, so the page always finds them. The loop below
    // then replaces any list that relays filled, because setProperty overwrites an existing key.
    for (const auto* kind : { "__juce__sliders", "__juce__toggles", "__juce__comboBoxes" })
        object->setProperty (kind, juce::Array<juce::var>());
    for (const auto& entry : initialisationData)
        object->setProperty (entry.first, entry.second);
    return result;
}
} // namespace vesk::web
