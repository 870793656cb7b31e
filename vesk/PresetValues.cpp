#include "vesk/FxProcessor.h"

#include "vesk/PresetForm.h"

#include <cmath>

namespace vesk
{
namespace
{
/** Smallest normalised difference that counts as a change (32-bit comparison). */
constexpr float changeThreshold = 1.0e-6f;
} // namespace

void FxProcessor::applyPresetValues (const juce::NamedValueSet& values, bool resetMissing)
{
    // Off the message thread (a host program change) the state tree and its undo manager are left to
    // the value-tree state's own timer.
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    if (onMessageThread)
    {
        state.copyState(); // earlier edits join the transaction that was open
        undoManager.beginNewTransaction ("Preset");
    }

    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || keepIds.contains (parameter->paramID))
            continue;

        float normalised = 0.0f;
        if (const auto* value = values.getVarPointer (parameter->paramID))
            normalised = normalisedFromPresetValue (*parameter, *value);
        else if (resetMissing)
            normalised = parameter->getDefaultValue();
        else
            continue;

        if (std::abs (normalised - parameter->getValue()) >= changeThreshold)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (normalised);
            parameter->endChangeGesture();
        }
    }

    if (onMessageThread)
        state.copyState(); // the new values enter the tree, and the "Preset" transaction, at once
}

void FxProcessor::applyValues (const juce::var& values)
{
    auto* object = values.getDynamicObject();
    if (object == nullptr || values.isArray())
        return;

    const ChangeGroup group (*this);
    applyPresetValues (object->getProperties(), false);
    ++applySerial;
}

juce::var FxProcessor::currentValuesObject() const
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    for (auto* p : getParameters())
        if (const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (p))
            if (! keepIds.contains (parameter->paramID))
                object->setProperty (parameter->paramID, presetFormValue (*parameter, parameter->getValue()));

    return result;
}
} // namespace vesk
