/*
 * Connects page relays to host parameters through juce::ParameterAttachment, whose callback pushes
 * each parameter change to the relay and which carries the page's changes back as gestures. Each
 * attachment first emits a "propertiesChanged" event that describes the parameter, then the
 * current value. It does this again whenever the relay asks. Sliders keep a gesture open from drag
 * start to drag end, while toggles and combo boxes wrap each change in a gesture of its own. The
 * optional boundary runs before a gesture opens and after it closes, so work it does falls outside
 * the gesture.
 */
#include "WebAttachments.h"

namespace vesk::web
{
namespace
{
// Returned as a raw pointer; each caller adds its properties and then wraps it in a var, which
// owns it from then on.
juce::DynamicObject* propertiesEvent()
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("eventType", "propertiesChanged");
    return object;
}

void call (const GestureBoundary& boundary)
{
    // The boundary may be empty, as in the constructors' default, so each call is checked first.
    if (boundary != nullptr)
        boundary();
}

/** One complete gesture, skipped when the value would not change. */
void completeGesture (juce::RangedAudioParameter& parameter, juce::ParameterAttachment& attachment,
                      const GestureBoundary& boundary, float denormalised)
{
    // Compared in normalised form, since getValue returns that; a toggle already at 1 that is
    // switched on again opens no gesture and records no undo step.
    if (juce::approximatelyEqual (parameter.getValue(), parameter.convertTo0to1 (denormalised)))
        return;
    // The boundary runs outside the begin/end pair, once before the gesture opens and once after
    // it closes.
    call (boundary);
    attachment.beginGesture();
    attachment.setValueAsPartOfGesture (denormalised);
    attachment.endGesture();
    call (boundary);
}
} // namespace

//==============================================================================
WebSliderParameterAttachment::WebSliderParameterAttachment (juce::RangedAudioParameter& parameterIn, WebSliderRelay& relayIn,
                                                            juce::UndoManager* undoManager, GestureBoundary boundaryIn)
    : relay (relayIn),
      parameter (parameterIn),
      boundary (std::move (boundaryIn)),
      attachment (parameter, [this] (float newValue) { relay.setValue (newValue); }, undoManager)
{
    // attachment is the last member built before inGesture, so the relay, the parameter and the
    // boundary its callback uses are already set; the first update goes out before the page's
    // messages can reach this listener.
    sendInitialUpdate();
    relay.addListener (this);
}

WebSliderParameterAttachment::~WebSliderParameterAttachment()
{
    relay.removeListener (this);
    // A drag still open at destruction is closed, so the host never sees a begin without an end.
    if (inGesture)
        attachment.endGesture();
}

void WebSliderParameterAttachment::sendInitialUpdate()
{
    const auto range = parameter.getNormalisableRange();
    auto* object = propertiesEvent();
    object->setProperty ("start", range.start);
    object->setProperty ("end", range.end);
    object->setProperty ("skew", range.skew);
    object->setProperty ("name", parameter.getName (100));
    object->setProperty ("label", parameter.getLabel());
    // With a range of 0 to 10 and an interval of 0.5, (10 - 0) / 0.5 + 1 gives 21 steps; a range
    // without an interval reports the processor's default step count.
    const auto numSteps = range.interval > 0 ? static_cast<int> ((range.end - range.start) / range.interval) + 1
                                             : juce::AudioProcessor::getDefaultNumParameterSteps();
    object->setProperty ("numSteps", numSteps);
    object->setProperty ("interval", range.interval);
    object->setProperty ("parameterIndex", parameter.getParameterIndex());
    relay.emitEvent (juce::var (object));
    // The value follows the properties, so the page has the range and skew before it places the
    // value.
    attachment.sendInitialUpdate();
}

void WebSliderParameterAttachment::sliderValueChanged (WebSliderRelay& slider)
{
    // The relay's value is passed on as it is; it falls inside a gesture only when a drag start
    // came first.
    attachment.setValueAsPartOfGesture (slider.getValue());
}

void WebSliderParameterAttachment::sliderDragStarted (WebSliderRelay&)
{
    if (inGesture) // a start without an end: close the old gesture first
        attachment.endGesture();
    // The boundary runs before beginGesture, matching its call after endGesture in
    // sliderDragEnded.
    call (boundary);
    inGesture = true;
    attachment.beginGesture();
}

void WebSliderParameterAttachment::sliderDragEnded (WebSliderRelay&)
{
    // An end without a start is ignored, so the boundary runs once per opened gesture.
    if (! inGesture)
        return;
    inGesture = false;
    attachment.endGesture();
    call (boundary);
}

//==============================================================================
WebToggleButtonParameterAttachment::WebToggleButtonParameterAttachment (juce::RangedAudioParameter& parameterIn,
                                                                        WebToggleButtonRelay& relayIn,
                                                                        juce::UndoManager* undoManager,
                                                                        GestureBoundary boundaryIn)
    : relay (relayIn),
      parameter (parameterIn),
      boundary (std::move (boundaryIn)),
      attachment (parameter, [this] (float newValue) { relay.setToggleState (newValue >= 0.5f); }, undoManager)
{
    // The attachment's callback shows the toggle as on for any value from 0.5 up.
    sendInitialUpdate();
    relay.addListener (this);
}

WebToggleButtonParameterAttachment::~WebToggleButtonParameterAttachment()
{
    relay.removeListener (this);
}

void WebToggleButtonParameterAttachment::sendInitialUpdate()
{
    auto* object = propertiesEvent();
    object->setProperty ("name", parameter.getName (100));
    object->setProperty ("parameterIndex", parameter.getParameterIndex());
    relay.emitEvent (juce::var (object));
    attachment.sendInitialUpdate();
}

void WebToggleButtonParameterAttachment::toggleStateChanged (bool newState)
{
    // true and false become 1 and 0 in the parameter's own range; completeGesture normalises them
    // for its comparison.
    completeGesture (parameter, attachment, boundary, newState ? 1.0f : 0.0f);
}

//==============================================================================
WebComboBoxParameterAttachment::WebComboBoxParameterAttachment (juce::RangedAudioParameter& parameterIn,
                                                                WebComboBoxRelay& relayIn,
                                                                juce::UndoManager* undoManager,
                                                                GestureBoundary boundaryIn)
    : relay (relayIn),
      parameter (parameterIn),
      boundary (std::move (boundaryIn)),
      attachment (parameter, [this] (float newValue) { relay.setValue (parameter.convertTo0to1 (newValue)); }, undoManager)
{
    // The attachment's callback hands the relay a normalised value, since the page works with the
    // normalised choice.
    sendInitialUpdate();
    relay.addListener (this);
}

WebComboBoxParameterAttachment::~WebComboBoxParameterAttachment()
{
    relay.removeListener (this);
}

void WebComboBoxParameterAttachment::sendInitialUpdate()
{
    auto* object = propertiesEvent();
    object->setProperty ("name", parameter.getName (100));
    object->setProperty ("parameterIndex", parameter.getParameterIndex());
    // Parameters that are not choices still send "choices", as an empty list, so the page always
    // finds that key.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        object->setProperty ("choices", choice->choices);
    else
        object->setProperty ("choices", juce::StringArray());
    relay.emitEvent (juce::var (object));
    attachment.sendInitialUpdate();
}

void WebComboBoxParameterAttachment::valueChanged (float newValue)
{
    // With three choices, a page value of 0.5 becomes choice 1 through convertFrom0to1, which is
    // then compared and set.
    completeGesture (parameter, attachment, boundary, parameter.convertFrom0to1 (newValue));
}
} // namespace vesk::web
