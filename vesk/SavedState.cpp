#include "vesk/FxProcessor.h"

#include "vesk/BoundedXml.h"

#include <cmath>

namespace vesk
{
namespace
{
/** Drops PARAM values that are not finite numbers, so the value-tree state restores those parameters
    to their defaults instead of passing NaN or infinity on to the host, the effect and the page. */
void dropNonFiniteValues (juce::ValueTree& tree)
{
    static const juce::Identifier value ("value");
    for (auto child : tree)
    {
        if (! child.hasProperty (value))
            continue;
        if (! std::isfinite ((float) child.getProperty (value)))
            child.removeProperty (value, nullptr);
    }
}
} // namespace

void FxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto copy = state.copyState();
    copy.setProperty ("version", 1, nullptr);
    if (const auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void FxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isSafeStateBlock (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (state.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;
    dropNonFiniteValues (tree);

    ++changeSequence;
    state.replaceState (tree);

    currentProgram = getPresetKind() == "factory" ? juce::jmax (0, findFactoryPreset (getPresetName())) : 0;

    ++presetSerial;
    ++changeSequence;
}
} // namespace vesk
