/*
 * These tests check the processor's parameters against a hand-written list in host order: ids,
 * names, units, ranges, defaults and default texts, with bypass last. They then check how the
 * skewed ranges map, how values are shown and parsed from typed text, the routing choice, the
 * snapping of on/off parameters, and the log range helper used on its own. Each test makes a fresh
 * plug-in through makePlugin and reads values through its state.
 */
#include "PluginUnderTest.h"

#include "vesk/Param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct Row
{
    const char* id;
    const char* name;
    const char* label;
    // defaultValue is in real units; normalisedDefault is the same value as a 0 to 1 position,
    // which the host sees.
    float start, end, defaultValue, normalisedDefault;
    const char* defaultText;
};

// The host's list, in host order.
const Row rows[] = {
    { "room_size", "Room Size", "%", 0, 1, 0.3f, 0.3f, "30.0" },
    { "room_decay", "Room Decay", "s", 0.2f, 20, 1.1270494f, 0.2938834f, "1.13" },
    { "room_damp", "Room Damping", "%", 0, 1, 0.5f, 0.5f, "50.0" },
    { "room_predelay", "Room Pre-Delay", "ms", 0, 250, 5, 0.1414214f, "5.0" },
    { "hall_size", "Hall Size", "%", 0, 1, 0.75f, 0.75f, "75.0" },
    { "hall_decay", "Hall Decay", "s", 0.2f, 20, 4.2268763f, 0.5288363f, "4.23" },
    { "hall_damp", "Hall Damping", "%", 0, 1, 0.5f, 0.5f, "50.0" },
    { "hall_predelay", "Hall Pre-Delay", "ms", 0, 250, 30, 0.3464102f, "30.0" },
    { "blend", "Room/Hall Blend", "%", 0, 1, 0.5f, 0.5f, "50.0" },
    { "routing", "Routing", "", 0, 1, 0, 0, "Parallel" },
    { "diffusion", "Diffusion", "%", 0, 1, 0.7f, 0.7f, "70.0" },
    { "motion", "Motion", "%", 0, 1, 0.3f, 0.3f, "30.0" },
    { "lowcut", "Tail Low Cut", "%", 0, 1, 0.1f, 0.1f, "10.0" },
    { "bassmult", "Bass Multiply", "x", 0.25f, 4, 1.3f, 0.28f, "1.30" },
    { "treblemult", "Treble Multiply", "x", 0.1f, 2, 0.5f, 0.2105263f, "0.50" },
    { "bassxover", "Bass Crossover", "Hz", 80, 1200, 400, 0.5943161f, "400" },
    { "treblexover", "Treble Crossover", "Hz", 1000, 12000, 3500, 0.5041489f, "3500" },
    { "width", "Width", "%", 0, 1, 1, 1, "100.0" },
    { "mix", "Mix", "%", 0, 1, 0.3f, 0.3f, "30.0" },
    { "output", "Output", "dB", -24, 12, 0, 0.6666667f, "0.0" },
    { "motion_rate", "Motion Rate", "x", 0.25f, 4, 1, 0.5f, "1.00" },
    { "drift", "Pitch Drift", "cents", 0.5f, 20, 4, 0.5f, "4.0" },
    { "duck", "Duck", "%", 0, 1, 0, 0, "0.0" },
    { "duck_threshold", "Duck Threshold", "dB", -60, 0, -30, 0.5f, "-30.0" },
    { "duck_release", "Duck Release", "ms", 20, 2000, 300, 0.5f, "300" },
    { "freeze", "Freeze", "", 0, 1, 0, 0, "Off" },
    { "bypass", "Bypass", "", 0, 1, 0, 0, "Off" },
};
} // namespace

// Every parameter must carry version hint 1 and be automatable, and continuous ones must have no
// step interval. The processor's bypass parameter must be the same object as the state's "bypass".
TEST (Parameters, TheHostListMatchesTheTableInOrderWithBypassLast)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), (int) std::size (rows));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_NEAR (p->getDefaultValue(), row.normalisedDefault, 1.0e-6f);
        // The tolerance grows with the value's size; for example, 3500 Hz allows 3.5e-3.
        EXPECT_NEAR (plugin->state.getRawParameterValue (row.id)->load(), row.defaultValue, 1.0e-6f * std::max (1.0f, std::abs (row.defaultValue)));
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
        EXPECT_EQ (p->isAutomatable(), true);
        if (! p->isDiscrete())
            EXPECT_EQ (range.interval, 0.0f);
    }
    EXPECT_EQ (plugin->getBypassParameter(), plugin->state.getParameter ("bypass"));
    EXPECT_EQ (plugin->getName(), "Orlune");
}

TEST (Parameters, SkewedRangesFollowTheirShapes)
{
    auto plugin = makePlugin();
    struct Case
    {
        const char* id;
        float normalised, value;
    } cases[] = {
        { "room_decay", 0.5f, 0.2f + 19.8f * std::pow (0.5f, 2.5f) },
        { "room_predelay", 0.25f, 250.0f * 0.0625f },
        { "motion_rate", 0.5f, 1.0f },
        { "drift", 0.5f, 4.0f },
        { "duck_release", 0.5f, 300.0f },
        { "bassxover", 0.5f, 80.0f * std::sqrt (15.0f) },
        { "treblexover", 1.0f, 12000.0f },
        { "output", 0.0f, -24.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (plugin->state.getParameter (c.id)->convertFrom0to1 (c.normalised), c.value, std::abs (c.value) * 2.0e-6f + 1.0e-5f)
            << c.id;
}

// Shown texts: percent values are multiplied by 100 with one decimal (0.25 shows as 25.0), and the
// other units follow their own decimals. Typed texts: percent input is divided by 100, text past
// the range clamps (150 gives 1.0, 1000 ms gives 250), a trailing unit is ignored, and text that
// is not a number reads as 0.
TEST (Parameters, ValueTextsAndTypedValues)
{
    auto plugin = makePlugin();
    struct Case
    {
        const char* id;
        float value; // real units
        const char* text;
    } shown[] = {
        { "mix", 0.25f, "25.0" },
        { "bassmult", 1.3f, "1.30" },
        { "duck_threshold", -30.0f, "-30.0" },
        { "bassxover", 80.0f * std::sqrt (15.0f), "309.839" },
        { "duck_release", 2000.0f, "2000" },
        { "hall_decay", 20.0f, "20.00" },
    };
    for (const auto& c : shown)
    {
        auto* p = plugin->state.getParameter (c.id);
        // The value goes to normalised form and back to text, the same way a host asks for a
        // display string.
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 0), c.text) << c.id;
    }

    struct Typed
    {
        const char* id;
        const char* text;
        float value;
    } typed[] = {
        { "mix", "45", 0.45f }, { "mix", "150", 1.0f }, { "mix", "12.5 %", 0.125f }, { "mix", "abc", 0.0f },
        { "output", "-6", -6.0f }, { "room_predelay", "1000", 250.0f }, { "bassxover", "1000", 1000.0f },
    };
    for (const auto& t : typed)
    {
        auto* p = plugin->state.getParameter (t.id);
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (t.text)), t.value, 1.0e-3f) << t.id << " " << t.text;
    }
}

// Normalised 1.0 selects the second choice, Series, and the raw value is the choice index 1.
TEST (Parameters, RoutingIsAChoiceOfParallelOrSeries)
{
    auto plugin = makePlugin();
    auto* routing = plugin->state.getParameter ("routing");
    routing->setValueNotifyingHost (1.0f);
    EXPECT_EQ (routing->getCurrentValueAsText(), "Series");
    EXPECT_EQ (plugin->state.getRawParameterValue ("routing")->load(), 1.0f);
    EXPECT_EQ (routing->getNumSteps(), 2);
}

// Both on/off parameters snap: a write of 0.5 or more reads 1, anything below reads 0, and NaN
// reads 0. The parameter is written 0 and then 1 before each case, so it starts every case at 1
// and a 0 read comes from that case's own write.
TEST (Parameters, OnOffParametersReadExactlyZeroOrOne)
{
    auto plugin = makePlugin();
    struct Case
    {
        float written, read;
    } cases[] = { { 0.7f, 1.0f }, { 0.5f, 1.0f }, { 0.3f, 0.0f }, { 0.4999f, 0.0f },
                  { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f } };
    for (const auto* id : { "freeze", "bypass" })
    {
        auto* p = plugin->state.getParameter (id);
        for (const auto& c : cases)
        {
            p->setValueNotifyingHost (0.0f);
            p->setValueNotifyingHost (1.0f);
            p->setValueNotifyingHost (c.written);
            EXPECT_EQ (p->getValue(), c.read) << id << " " << c.written;
            EXPECT_EQ (plugin->state.getRawParameterValue (id)->load(), c.read) << id << " " << c.written;
        }
    }
}

// On its own, the log range maps 0.5 to 309.839 Hz, the geometric mean of 80 and 1200. 400 Hz maps
// to ln 5 / ln 15 ≈ 0.5943161. A value below the range maps to 0.
TEST (Parameters, LogRangeOnItsOwn)
{
    auto p = vesk::param::log ("f", "F", 80.0f, 1200.0f, 400.0f, "Hz", 0);
    EXPECT_NEAR (p->convertFrom0to1 (0.5f), 309.839f, 1.0e-3f);
    EXPECT_NEAR (p->convertTo0to1 (400.0f), 0.5943161f, 1.0e-6f);
    EXPECT_EQ (p->convertTo0to1 (10.0f), 0.0f); // below the range clamps
    // The cast reaches the base class's getText(float, int), the call a host makes.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (*p).getText (0.5f, 0), "309.839");
}
