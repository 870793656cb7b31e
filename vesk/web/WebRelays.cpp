/*
 * Implements the native side of the page's control relays. buildOptions registers a listener for
 * the relay's event id, and its name in the initialisation list, before the browser exists. The
 * browser's lifetime callbacks then give the relay its browser, and incoming page events are
 * parsed and handed to the subclass's handleEvent. Each kind of relay turns page values into
 * listener calls and native values into valueChanged events, which are dropped while no browser is
 * attached.
 */
#include "WebRelays.h"

#include "WebBrowser.h"

namespace vesk::web
{
namespace
{
// Wraps a value in the {"eventType": "valueChanged", "value": ...} object that the page's relay
// state expects.
juce::var valueChangedEvent (const juce::var& value)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("eventType", "valueChanged");
    object->setProperty ("value", value);
    return juce::var (object);
}

/** A page value as a number: a number, or a boolean as 0/1; nothing for anything else. */
std::optional<float> numberOf (const juce::var& v)
{
    // Strings, objects and non-finite numbers give nothing, so a malformed event is ignored rather
    // than read as 0.
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
    {
        const auto d = static_cast<double> (v);
        if (std::isfinite (d))
            return static_cast<float> (d);
    }
    return std::nullopt;
}
} // namespace

WebRelay::WebRelay (const juce::String& eventPrefix, const juce::String& initialisationListIn, const juce::String& nameIn)
    : name (nameIn), eventId (eventPrefix + nameIn), initialisationList (initialisationListIn)
{
}

// Both the registered lambda and the lifetime listener hold this, so the relay must keep its
// address and outlive the browser. Events without an object or without a string eventType are
// dropped here.
Options WebRelay::buildOptions (const Options& initialOptions)
{
    return initialOptions
        .withEventListener (eventId,
                            [this] (const juce::var& event)
                            {
                                if (auto* object = event.getDynamicObject())
                                    if (const auto& type = object->getProperty ("eventType"); type.isString())
                                        handleEvent (*object, type.toString());
                            })
        .withInitialisationData (initialisationList, name)
        .withWebViewLifetimeListener (this);
}

void WebRelay::emitEvent (const juce::var& payload)
{
    if (browser != nullptr)
        browser->emitEventIfBrowserIsVisible (eventId, payload);
}

// A new browser triggers an initial update at once, so the listeners can push the current value
// without waiting for the page to ask.
void WebRelay::webViewConstructed (WebBrowser* newBrowser)
{
    browser = newBrowser;
    initialUpdateRequested();
}

void WebRelay::webViewDestructed (WebBrowser*)
{
    browser = nullptr;
}

//==============================================================================
WebSliderRelay::WebSliderRelay (const juce::String& relayName) : WebRelay ("__juce__slider", "__juce__sliders", relayName) {}

void WebSliderRelay::setValue (float newValue)
{
    value = newValue;
    emitEvent (valueChangedEvent (newValue));
}

void WebSliderRelay::handleEvent (const juce::DynamicObject& event, const juce::String& eventType)
{
    if (eventType == "valueChanged")
    {
        const auto newValue = numberOf (event.getProperty ("value"));
        // std::exchange stores the new value before the comparison, so value always tracks the
        // page, but listeners hear only of real changes. For example, 0.5 sent twice notifies
        // once.
        if (newValue && ! juce::approximatelyEqual (std::exchange (value, *newValue), *newValue))
            listeners.call ([this] (Listener& l) { l.sliderValueChanged (*this); });
    }
    else if (eventType == "sliderDragStarted")
        listeners.call ([this] (Listener& l) { l.sliderDragStarted (*this); });
    else if (eventType == "sliderDragEnded")
        listeners.call ([this] (Listener& l) { l.sliderDragEnded (*this); });
    else if (eventType == "requestInitialUpdate")
        initialUpdateRequested();
}

void WebSliderRelay::initialUpdateRequested()
{
    listeners.call ([this] (Listener& l) { l.initialUpdateRequested (*this); });
}

//==============================================================================
WebToggleButtonRelay::WebToggleButtonRelay (const juce::String& relayName)
    : WebRelay ("__juce__toggle", "__juce__toggles", relayName)
{
}

void WebToggleButtonRelay::setToggleState (bool newState)
{
    emitEvent (valueChangedEvent (newState));
}

void WebToggleButtonRelay::handleEvent (const juce::DynamicObject& event, const juce::String& eventType)
{
    if (eventType == "valueChanged")
    {
        // Any nonzero number, or true, turns the toggle on; 0 or false turns it off.
        if (const auto v = numberOf (event.getProperty ("value")))
            listeners.call ([state = *v != 0.0f] (Listener& l) { l.toggleStateChanged (state); });
    }
    else if (eventType == "requestInitialUpdate")
        initialUpdateRequested();
}

void WebToggleButtonRelay::initialUpdateRequested()
{
    listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
}

//==============================================================================
WebComboBoxRelay::WebComboBoxRelay (const juce::String& relayName)
    : WebRelay ("__juce__comboBox", "__juce__comboBoxes", relayName)
{
}

void WebComboBoxRelay::setValue (float newValue)
{
    emitEvent (valueChangedEvent (newValue));
}

void WebComboBoxRelay::handleEvent (const juce::DynamicObject& event, const juce::String& eventType)
{
    if (eventType == "valueChanged")
    {
        // Page values are clamped to 0..1 before listeners see them, so 1.2 arrives as 1.
        if (const auto v = numberOf (event.getProperty ("value")))
            listeners.call ([value = juce::jlimit (0.0f, 1.0f, *v)] (Listener& l) { l.valueChanged (value); });
    }
    else if (eventType == "requestInitialUpdate")
        initialUpdateRequested();
}

void WebComboBoxRelay::initialUpdateRequested()
{
    listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
}
} // namespace vesk::web
