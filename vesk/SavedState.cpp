#include "vesk/FxProcessor.h"

#include "vesk/BoundedXml.h"
#include "vesk/DecimalNumber.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vesk
{
namespace
{
// The value-tree state's own names for a parameter's child and its properties.
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

/** The root properties a saved state carries; anything else a restored tree brings is dropped, so
    a foreign or damaged state cannot ride along through every later save. */
const juce::Identifier knownProperties[] { "presetKind", "presetName", "ui", "version" };

/** Drops the unknown root properties, and PARAM values that are not finite decimal numbers, so the
    parameters they name come back at their defaults (not at the bottom of their range, which is
    where the tree's own number conversion would put text). */
void keepOnlyWhatStatesHold (juce::ValueTree& tree)
{
    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto property = tree.getPropertyName (i);
        if (std::find (std::begin (knownProperties), std::end (knownProperties), property) == std::end (knownProperties))
            tree.removeProperty (property, nullptr);
    }

    for (auto child : tree)
    {
        if (! child.hasProperty (valueProperty))
            continue;
        const auto value = child.getProperty (valueProperty);
        const auto readable = value.isString() ? isDecimalNumber (value.toString().trim())
                                               : value.isInt() || value.isInt64() || value.isDouble() || value.isBool();
        if (! readable || ! std::isfinite ((double) value))
            child.removeProperty (valueProperty, nullptr);
    }
}
} // namespace

void FxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Built from the parameters' own values and the copy of the tree's properties, never from the tree
    // itself, so a host may save from any thread while the editor changes the tree.
    juce::ValueTree copy (stateType);
    for (const auto& property : stateHandOff.getProperties())
        copy.setProperty (property.name, property.value, nullptr);
    copy.setProperty ("version", 1, nullptr);

    for (auto* p : getParameters())
        if (const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (p))
            copy.appendChild (juce::ValueTree (paramType, { { idProperty, parameter->paramID },
                                                            { valueProperty, parameter->convertFrom0to1 (parameter->getValue()) } }),
                              nullptr);

    if (const auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void FxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isSafeStateBlock (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (stateType))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;
    keepOnlyWhatStatesHold (tree);

    const auto kind = tree.getProperty ("presetKind", "factory").toString();
    const auto program = kind == "factory" ? juce::jmax (0, findFactoryPreset (tree.getProperty ("presetName").toString())) : 0;

    const ChangeGroup group (*this);
    if (TreeHandOff::mayTouchTree())
    {
        stateHandOff.flush();
        state.replaceState (tree);
    }
    else
    {
        // The parameters take their values now, as the tree would give them; the tree, already holding
        // whatever values are current when its turn comes, gets the properties and a fresh history.
        restoreParameterValues (tree);
        stateHandOff.replaceProperties (TreeHandOff::propertiesOf (tree),
                                        [this]
                                        {
                                            state.copyState();
                                            undoManager.clearUndoHistory();
                                            ++presetSerial;
                                        });
    }

    currentProgram = program;
    ++presetSerial;
}

void FxProcessor::restoreParameterValues (const juce::ValueTree& tree)
{
    // A child naming a parameter sets it (to its default when the child has no value); a parameter
    // no child names keeps its value.
    for (const auto& child : tree)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (child.getProperty (idProperty).toString()));
        if (parameter == nullptr)
            continue;
        const auto value = (float) child.getProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()));
        const auto normalised = parameter->convertTo0to1 (value);
        if (normalised != parameter->getValue())
            parameter->setValueNotifyingHost (normalised);
    }
}
} // namespace vesk
