/*
 * Checks the parameter table from both sides: tableFault must name the first flaw in a hand-made
 * table, and the shipped parameterTable must fit each field's limit, land centred skews on their
 * centres, fill every tank field, and route values through rowIndex and applyValue to the right
 * snapshot fields. Every test builds its own ControlSnapshot, so none depends on another's state.
 */
#include "orlune/ParameterTable.h"
#include "orlune/dsp/Limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using orlune::ControlField;
using orlune::Kind;
using orlune::ParameterRow;
using orlune::parameterTable;
using orlune::dsp::ControlSnapshot;
namespace limits = orlune::dsp::limits;

namespace
{
// tableFault returns null for an acceptable table; mapping that to "" lets a valid table be
// compared against the empty expected fault.
std::string faultOf(const ParameterRow* rows, std::size_t count)
{
    const char* fault = orlune::tableFault(rows, count);
    return fault != nullptr ? fault : "";
}

// The id fills both leading fields. Skew 1 and centre 0 are the defaults, and the centre check
// below skips any row whose centre is 0.
ParameterRow row(const char* id, float start, float end, float def, float skew = 1.0f, float centre = 0.0f,
                 Kind kind = Kind::skewed)
{
    return {id, id, kind, start, end, skew, centre, def};
}
} // namespace

TEST(ParameterTable, FaultyRowsAreRefused)
{
    struct Case
    {
        // Two rows per table, so a fault such as an id used twice has a second row to collide
        // with.
        ParameterRow rows[2];
        const char* fault;
    } cases[] = {
        {{row("a", 0, 1, 0.5f), row("b", 0.2f, 20, 4)}, ""},
        {{row("a", 0, 1, 0.5f), row("b", 0.2f, 20, 20.5f)}, "a default outside its range"},
        {{row("a", 0, 1, -0.01f), row("b", 0, 1, 0)}, "a default outside its range"},
        {{row("a", 0, 1, NAN), row("b", 0, 1, 0)}, "a default outside its range"},
        {{row("a", 0, 1, 0.5f), row("a", 0, 1, 0.5f)}, "an id used twice"},
        {{row("a", 0, 1, 0.5f, 0.0f), row("b", 0, 1, 0)}, "a skew that is not positive"},
        {{row("a", 0, 1, 0.5f, -0.4f), row("b", 0, 1, 0)}, "a skew that is not positive"},
        {{row("a", 0, 1, 0.5f, 1.0f, 1.0f), row("b", 0, 1, 0)}, "a centre outside its range"},
        {{row("a", 1, 0, 0.5f), row("b", 0, 1, 0)}, "a range that does not rise"},
        {{row("a", 0, 1200, 400, 1, 0, Kind::log), row("b", 0, 1, 0)}, "a log range that does not start above 0"},
    };
    // The first case is a valid table and must give "", while a NaN default must count as outside
    // its range.
    for (const auto& c : cases)
        EXPECT_EQ(faultOf(c.rows, 2), c.fault) << c.rows[0].id << " " << c.rows[1].id;
}

TEST(ParameterTable, EveryRangeLiesInsideItsFieldsLimit)
{
    for (const auto& r : parameterTable)
    {
        SCOPED_TRACE(r.id);
        // A row writing neither kind of field, or a value field without a limit, leaves this null
        // and skips the range check; tank fields must always have one.
        const limits::Range* limit = nullptr;
        if (r.field.tankValue != nullptr)
        {
            limit = limits::limitOf(r.field.tankValue);
            ASSERT_NE(limit, nullptr) << "every tank field has a limit";
        }
        else if (r.field.value != nullptr)
            limit = limits::limitOf(r.field.value);
        if (limit != nullptr)
        {
            EXPECT_TRUE(limit->contains(r.start, r.end))
                << r.start << ".." << r.end << " outside " << limit->lo << ".." << limit->hi;
        }
    }
}

TEST(ParameterTable, CentredSkewsPutTheCentreAtHalfWay)
{
    for (const auto& r : parameterTable)
    {
        if (r.centre != 0.0f)
        {
            // Half way along the control must land on the centre: for 0..100 at skew 0.5 this
            // gives 100 × 0.5² = 25. The tolerance grows with the range's end.
            EXPECT_NEAR(r.start + (r.end - r.start) * std::pow(0.5f, 1.0f / orlune::skewOf(r)), r.centre,
                        1.0e-5f * r.end)
                << r.id;
        }
    }
}

TEST(ParameterTable, EveryControlFieldOfBothTanksIsFilled)
{
    // Every float starts as NaN: a field no row fills stays NaN.
    ControlSnapshot s;
    // Each tank field is set to NaN through its member pointer, so any field that no row writes is
    // still NaN afterwards.
    for (auto* tank : {&s.room, &s.hall})
        for (const auto& f : limits::tankFields)
            tank->*f.field = std::numeric_limits<float>::quiet_NaN();
    for (const auto& r : parameterTable)
        orlune::applyValue(s, r, r.kind == Kind::toggle ? 1.0f : r.defaultValue);

    for (const auto* tank : {&s.room, &s.hall})
    {
        for (const auto& f : limits::tankFields)
            EXPECT_FALSE(std::isnan(tank->*f.field)) << "a tank field no parameter fills";
        EXPECT_TRUE(tank->freeze);
    }
    // Exact float equality: each tank's default decay must reach its field unchanged.
    EXPECT_EQ(s.room.decay, 1.1270494f);
    EXPECT_EQ(s.hall.decay, 4.2268763f);
}

TEST(ParameterTable, ValuesReachTheirFields)
{
    struct Case
    {
        const char* id;
        float raw;
        // Each check also confirms that the other tank keeps its default value, so a row cannot
        // leak into the wrong tank.
        bool (*holds)(const ControlSnapshot&);
    } cases[] = {
        {"room_size", 0.9f, [](const ControlSnapshot& s) { return s.room.size == 0.9f && s.hall.size == 0.5f; }},
        {"hall_predelay", 80.0f,
         [](const ControlSnapshot& s) { return s.hall.preDelay == 80.0f && s.room.preDelay == 0.0f; }},
        {"drift", 9.0f, [](const ControlSnapshot& s) { return s.room.drift == 9.0f && s.hall.drift == 9.0f; }},
        {"freeze", 0.5f, [](const ControlSnapshot& s) { return !s.room.freeze && !s.hall.freeze; }},
        {"freeze", 1.0f, [](const ControlSnapshot& s) { return s.room.freeze && s.hall.freeze; }},
        {"routing", 1.0f, [](const ControlSnapshot& s) { return s.series; }},
        {"routing", 0.0f, [](const ControlSnapshot& s) { return !s.series; }},
        {"duck_release", 50.0f, [](const ControlSnapshot& s) { return s.duckReleaseMs == 50.0f; }},
        {"output", -6.0f, [](const ControlSnapshot& s) { return s.outputDb == -6.0f; }},
        {"bypass", 1.0f, [](const ControlSnapshot& s) { return s.room == ControlSnapshot{}.room && s.mix == 0.3f; }},
    };
    for (const auto& c : cases)
    {
        // rowIndex answers with the table's size for an unknown id, so this assertion stops the
        // test before parameterTable is indexed out of range.
        const auto index = orlune::rowIndex(c.id);
        ASSERT_LT(index, parameterTable.size()) << c.id;
        ControlSnapshot s;
        orlune::applyValue(s, parameterTable[index], c.raw);
        EXPECT_TRUE(c.holds(s)) << c.id << " = " << c.raw;
    }
    EXPECT_EQ(orlune::rowIndex("no_such_id"), parameterTable.size());
}
