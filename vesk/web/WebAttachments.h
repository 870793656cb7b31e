#pragma once

#include "WebRelays.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace vesk::web
{
/** Called at the start and the end of every page gesture. The editor passes a flush of the
    value-tree state, so that values changed before a gesture are recorded before its undo
    transaction opens, and the gesture's own values are in the history as soon as it ends (the next
    "levels" event already says it can be undone) rather than whenever the state's timer flushes. */
using GestureBoundary = std::function<void()>;

/** Ties a slider relay to a parameter: the page's drags are gestures (each a new undo transaction
    through `undoManager`), values set from elsewhere go to the page. Sends the parameter's
    properties and then its value whenever the page asks. */
class WebSliderParameterAttachment final : private WebSliderRelay::Listener
{
public:
    WebSliderParameterAttachment (juce::RangedAudioParameter& parameter, WebSliderRelay& relay,
                                  juce::UndoManager* undoManager, GestureBoundary boundary = {});
    ~WebSliderParameterAttachment() override;

    void sendInitialUpdate();

private:
    void sliderValueChanged (WebSliderRelay&) override;
    void sliderDragStarted (WebSliderRelay&) override;
    void sliderDragEnded (WebSliderRelay&) override;
    void initialUpdateRequested (WebSliderRelay&) override { sendInitialUpdate(); }

    WebSliderRelay& relay;
    juce::RangedAudioParameter& parameter;
    GestureBoundary boundary;
    juce::ParameterAttachment attachment;
    bool inGesture = false;
};

/** Ties a toggle relay to a parameter; each change from the page is one complete gesture. */
class WebToggleButtonParameterAttachment final : private WebToggleButtonRelay::Listener
{
public:
    WebToggleButtonParameterAttachment (juce::RangedAudioParameter& parameter, WebToggleButtonRelay& relay,
                                        juce::UndoManager* undoManager, GestureBoundary boundary = {});
    ~WebToggleButtonParameterAttachment() override;

    void sendInitialUpdate();

private:
    void toggleStateChanged (bool newState) override;
    void initialUpdateRequested() override { sendInitialUpdate(); }

    WebToggleButtonRelay& relay;
    juce::RangedAudioParameter& parameter;
    GestureBoundary boundary;
    juce::ParameterAttachment attachment;
};

/** Ties a combo-box relay to a parameter; the page's value is the normalised choice (index divided
    by the number of choices less one); each change is one complete gesture. */
class WebComboBoxParameterAttachment final : private WebComboBoxRelay::Listener
{
public:
    WebComboBoxParameterAttachment (juce::RangedAudioParameter& parameter, WebComboBoxRelay& relay,
                                    juce::UndoManager* undoManager, GestureBoundary boundary = {});
    ~WebComboBoxParameterAttachment() override;

    void sendInitialUpdate();

private:
    void valueChanged (float newValue) override;
    void initialUpdateRequested() override { sendInitialUpdate(); }

    WebComboBoxRelay& relay;
    juce::RangedAudioParameter& parameter;
    GestureBoundary boundary;
    juce::ParameterAttachment attachment;
};
} // namespace vesk::web
