#pragma once

#include "WebOptions.h"

#include <juce_events/juce_events.h>

namespace vesk::web
{
class WebBrowser;

/** The native end of a control on the page, speaking the frontend script's relay protocol on the
    event "__juce__slider" / "__juce__toggle" / "__juce__comboBox" followed by the relay's name.
    From the page: {"eventType": "requestInitialUpdate" | "valueChanged" (with "value") |
    "sliderDragStarted" | "sliderDragEnded"}; to the page: "valueChanged" and "propertiesChanged".
    A relay adds its listener and its name to the browser options (`buildOptions`) before the
    browser exists, and learns of the browser through its lifetime. Message thread only. */
class WebRelay : public WebViewLifetimeListener
{
public:
    WebRelay (const juce::String& eventPrefix, const juce::String& initialisationList, const juce::String& name);

    const juce::String& getName() const noexcept { return name; }
    const juce::Identifier& getEventId() const noexcept { return eventId; }

    Options buildOptions (const Options& initialOptions);

    /** Sends `payload` to the page's state object of this relay (when there is a browser). */
    void emitEvent (const juce::var& payload);

    void webViewConstructed (WebBrowser* browser) override;
    void webViewDestructed (WebBrowser* browser) override;

protected:
    virtual void handleEvent (const juce::DynamicObject& event, const juce::String& eventType) = 0;
    virtual void initialUpdateRequested() = 0;

private:
    const juce::String name;
    const juce::Identifier eventId;
    const juce::String initialisationList;
    WebBrowser* browser = nullptr;
};

/** A continuous control; values are in the parameter's own unit (the "scaled" value). */
class WebSliderRelay final : public WebRelay
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void sliderValueChanged (WebSliderRelay&) = 0;
        virtual void sliderDragStarted (WebSliderRelay&) = 0;
        virtual void sliderDragEnded (WebSliderRelay&) = 0;
        virtual void initialUpdateRequested (WebSliderRelay&) = 0;
    };

    explicit WebSliderRelay (const juce::String& name);

    void setValue (float newValue);
    float getValue() const noexcept { return value; }
    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    void handleEvent (const juce::DynamicObject& event, const juce::String& eventType) override;
    void initialUpdateRequested() override;

    float value = 0.0f;
    juce::ListenerList<Listener> listeners;
};

/** An on/off control; values are booleans. */
class WebToggleButtonRelay final : public WebRelay
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void toggleStateChanged (bool newState) = 0;
        virtual void initialUpdateRequested() = 0;
    };

    explicit WebToggleButtonRelay (const juce::String& name);

    void setToggleState (bool newState);
    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    void handleEvent (const juce::DynamicObject& event, const juce::String& eventType) override;
    void initialUpdateRequested() override;

    juce::ListenerList<Listener> listeners;
};

/** A choice; values are the choice index divided by (number of choices - 1). */
class WebComboBoxRelay final : public WebRelay
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void valueChanged (float newValue) = 0;
        virtual void initialUpdateRequested() = 0;
    };

    explicit WebComboBoxRelay (const juce::String& name);

    void setValue (float newValue);
    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    void handleEvent (const juce::DynamicObject& event, const juce::String& eventType) override;
    void initialUpdateRequested() override;

    juce::ListenerList<Listener> listeners;
};
} // namespace vesk::web
