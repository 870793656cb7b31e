// Prints the processor's parameter table as JSON, so the page's own table can be checked against it.
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

// Builds the plug-in through createPluginFilter and prints one JSON row for each ranged parameter,
// holding its id, name, unit, range, skew, default in real units, kind and, for choices, the
// choice names.
int main()
{
    // Declared before the processor so JUCE stays initialised for the processor's whole lifetime,
    // since locals are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::Array<juce::var> rows;
    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Parameters without a range have nothing for the table and are skipped.
        if (ranged == nullptr)
            continue;
        const auto& range = ranged->getNormalisableRange();
        auto* row = new juce::DynamicObject();
        row->setProperty ("id", ranged->getParameterID());
        row->setProperty ("name", ranged->getName (100));
        row->setProperty ("label", ranged->getLabel());
        row->setProperty ("start", range.start);
        row->setProperty ("end", range.end);
        row->setProperty ("skew", range.skew);
        // The stored default is normalised; converting it gives the value in the parameter's own
        // units.
        row->setProperty ("default", ranged->convertFrom0to1 (ranged->getDefaultValue()));
        // A choice is reported as combo, a bool as toggle, and everything else as slider.
        row->setProperty ("kind", dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr ? "combo"
                                  : dynamic_cast<juce::AudioParameterBool*> (p) != nullptr ? "toggle"
                                                                                            : "slider");
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
        {
            juce::Array<juce::var> choices;
            for (const auto& c : choice->choices)
                choices.add (c);
            row->setProperty ("choices", choices);
        }
        // The var holds the DynamicObject by reference count, so the row is released with the
        // array.
        rows.add (juce::var (row));
    }
    // The true argument prints the whole array on one line.
    std::cout << juce::JSON::toString (rows, true).toStdString() << std::endl;
    return 0;
}
