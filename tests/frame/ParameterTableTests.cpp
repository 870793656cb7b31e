#include "PluginUnderTest.h"

#include "orlune/ParameterTable.h"
#include "vesk/Param.h"

#include <gtest/gtest.h>

// The processor's parameters are the table's rows, one for one: the page's params.js is generated
// from the same table, so this is what keeps the page and the processor in step.
TEST (ParameterTable, TheProcessorMakesExactlyTheTablesParameters)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_EQ ((size_t) params.size(), orlune::parameterTable.size());

    for (size_t i = 0; i < orlune::parameterTable.size(); ++i)
    {
        const auto& row = orlune::parameterTable[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        if (row.kind == orlune::Kind::toggle)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
            EXPECT_EQ (p->getDefaultValue(), row.defaultValue);
        }
        else if (row.kind == orlune::Kind::choice)
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
            ASSERT_NE (choice, nullptr);
            juce::StringArray names;
            for (auto* c = row.choices; *c != nullptr; ++c)
                names.add (*c);
            EXPECT_EQ (choice->choices, names);
            EXPECT_EQ (choice->getIndex(), (int) row.defaultValue);
        }
        else
        {
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
            const auto& range = p->getNormalisableRange();
            EXPECT_EQ (p->getLabel(), row.unit);
            EXPECT_EQ (range.start, row.start);
            EXPECT_EQ (range.end, row.end);
            EXPECT_EQ (range.interval, 0.0f);
            if (row.kind != orlune::Kind::log)
            {
                EXPECT_EQ (range.skew, orlune::skewOf (row));
            }
            // The state keeps the normalised default, so the raw value comes back within a few ulps.
            EXPECT_FLOAT_EQ (plugin->state.getRawParameterValue (row.id)->load(), row.defaultValue);
            const auto shown = row.kind == orlune::Kind::pct ? row.defaultValue * 100.0f : row.defaultValue;
            EXPECT_EQ (p->getCurrentValueAsText(), vesk::param::formatValue (shown, row.decimals));
        }
    }
}
