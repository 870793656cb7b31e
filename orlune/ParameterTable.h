#pragma once

#include "orlune/dsp/ControlSnapshot.h"

#include <array>
#include <cstddef>

// Every parameter the host, the saved state and the page see, declared once, in host order. The
// layout, the control snapshot, the render tool and the page's params.js are all built from it.
// Plain C++: no JUCE, so tools read it without a plug-in.
namespace orlune
{

enum class Kind
{
    pct,    // 0..1 shown as a percentage
    lin,    // start..end, linear
    log,    // start..end (both > 0), logarithmic
    skewed, // start..end with `skew`, or with `centre` at normalised 0.5
    choice, // the `choices`, raw value = index
    toggle  // off/on, raw value exactly 0 or 1
};

// Where a parameter's raw value goes in the control snapshot.
struct ControlField
{
    enum class Tanks
    {
        none,
        room,
        hall,
        both
    };

    Tanks tanks = Tanks::none;
    float dsp::TankControls::*tankValue = nullptr;
    bool dsp::TankControls::*tankFlag = nullptr;     // set when the raw value is > 0.5
    float dsp::ControlSnapshot::*value = nullptr;
    bool dsp::ControlSnapshot::*flag = nullptr;      // set when the raw value truncates to 1
};

struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    float start = 0.0f;
    float end = 1.0f;
    float skew = 1.0f;    // the range's skew; ignored when `centre` is set
    float centre = 0.0f;  // when > start: the value at normalised 0.5 (the skew is worked out from it)
    float defaultValue = 0.0f; // real units; a choice's default index
    const char* unit = "";
    int decimals = 0;
    ControlField field = {};
    const char* const* choices = nullptr; // a choice's names, ended by nullptr
    bool fromFrame = false; // made by the effect base, not by the reverb's layout
};

namespace detail
{
inline constexpr const char* routingChoices[] = {"Parallel", "Series", nullptr};

constexpr ControlField room(float dsp::TankControls::*f) { return {ControlField::Tanks::room, f}; }
constexpr ControlField hall(float dsp::TankControls::*f) { return {ControlField::Tanks::hall, f}; }
constexpr ControlField tanks(float dsp::TankControls::*f) { return {ControlField::Tanks::both, f}; }
constexpr ControlField tanks(bool dsp::TankControls::*f) { return {ControlField::Tanks::both, nullptr, f}; }
constexpr ControlField snapshot(float dsp::ControlSnapshot::*f) { return {ControlField::Tanks::none, nullptr, nullptr, f}; }
constexpr ControlField snapshot(bool dsp::ControlSnapshot::*f)
{
    return {ControlField::Tanks::none, nullptr, nullptr, nullptr, f};
}

constexpr ParameterRow pct(const char* id, const char* name, float def, ControlField field)
{
    return {id, name, Kind::pct, 0.0f, 1.0f, 1.0f, 0.0f, def, "%", 1, field};
}
constexpr ParameterRow lin(const char* id, const char* name, float start, float end, float def, const char* unit,
                           int decimals, ControlField field)
{
    return {id, name, Kind::lin, start, end, 1.0f, 0.0f, def, unit, decimals, field};
}
constexpr ParameterRow log(const char* id, const char* name, float start, float end, float def, const char* unit,
                           int decimals, ControlField field)
{
    return {id, name, Kind::log, start, end, 1.0f, 0.0f, def, unit, decimals, field};
}
constexpr ParameterRow skewed(const char* id, const char* name, float start, float end, float skew, float def,
                              const char* unit, int decimals, ControlField field)
{
    return {id, name, Kind::skewed, start, end, skew, 0.0f, def, unit, decimals, field};
}
constexpr ParameterRow centred(const char* id, const char* name, float start, float end, float centre, float def,
                               const char* unit, int decimals, ControlField field)
{
    return {id, name, Kind::skewed, start, end, 1.0f, centre, def, unit, decimals, field};
}
constexpr ParameterRow toggle(const char* id, const char* name, ControlField field, bool fromFrame = false)
{
    return {id, name, Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", 0, field, nullptr, fromFrame};
}
constexpr ParameterRow choice(const char* id, const char* name, const char* const* choices, ControlField field)
{
    return {id, name, Kind::choice, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, "", 0, field, choices};
}

using T = dsp::TankControls;
using S = dsp::ControlSnapshot;
} // namespace detail

// The decay defaults are exact on purpose: they sit at normalised 0.2938834 and 0.5288363.
inline constexpr std::array<ParameterRow, 27> parameterTable = {{
    detail::pct("room_size", "Room Size", 0.3f, detail::room(&detail::T::size)),
    detail::skewed("room_decay", "Room Decay", 0.2f, 20.0f, 0.4f, 1.1270494f, "s", 2, detail::room(&detail::T::decay)),
    detail::pct("room_damp", "Room Damping", 0.5f, detail::room(&detail::T::damp)),
    detail::skewed("room_predelay", "Room Pre-Delay", 0.0f, 250.0f, 0.5f, 5.0f, "ms", 1,
                   detail::room(&detail::T::preDelay)),
    detail::pct("hall_size", "Hall Size", 0.75f, detail::hall(&detail::T::size)),
    detail::skewed("hall_decay", "Hall Decay", 0.2f, 20.0f, 0.4f, 4.2268763f, "s", 2, detail::hall(&detail::T::decay)),
    detail::pct("hall_damp", "Hall Damping", 0.5f, detail::hall(&detail::T::damp)),
    detail::skewed("hall_predelay", "Hall Pre-Delay", 0.0f, 250.0f, 0.5f, 30.0f, "ms", 1,
                   detail::hall(&detail::T::preDelay)),
    detail::pct("blend", "Room/Hall Blend", 0.5f, detail::snapshot(&detail::S::blend)),
    detail::choice("routing", "Routing", detail::routingChoices, detail::snapshot(&detail::S::series)),
    detail::pct("diffusion", "Diffusion", 0.7f, detail::tanks(&detail::T::diffusion)),
    detail::pct("motion", "Motion", 0.3f, detail::tanks(&detail::T::motion)),
    detail::pct("lowcut", "Tail Low Cut", 0.1f, detail::tanks(&detail::T::lowCut)),
    detail::lin("bassmult", "Bass Multiply", 0.25f, 4.0f, 1.3f, "x", 2, detail::tanks(&detail::T::bassMult)),
    detail::lin("treblemult", "Treble Multiply", 0.1f, 2.0f, 0.5f, "x", 2, detail::tanks(&detail::T::trebleMult)),
    detail::log("bassxover", "Bass Crossover", 80.0f, 1200.0f, 400.0f, "Hz", 0, detail::tanks(&detail::T::bassXover)),
    detail::log("treblexover", "Treble Crossover", 1000.0f, 12000.0f, 3500.0f, "Hz", 0,
                detail::tanks(&detail::T::trebleXover)),
    detail::pct("width", "Width", 1.0f, detail::snapshot(&detail::S::width)),
    detail::pct("mix", "Mix", 0.3f, detail::snapshot(&detail::S::mix)),
    detail::lin("output", "Output", -24.0f, 12.0f, 0.0f, "dB", 1, detail::snapshot(&detail::S::outputDb)),
    detail::centred("motion_rate", "Motion Rate", 0.25f, 4.0f, 1.0f, 1.0f, "x", 2,
                    detail::tanks(&detail::T::motionRate)),
    detail::centred("drift", "Pitch Drift", 0.5f, 20.0f, 4.0f, 4.0f, "cents", 1, detail::tanks(&detail::T::drift)),
    detail::pct("duck", "Duck", 0.0f, detail::snapshot(&detail::S::duck)),
    detail::lin("duck_threshold", "Duck Threshold", -60.0f, 0.0f, -30.0f, "dB", 1,
                detail::snapshot(&detail::S::duckThresholdDb)),
    detail::centred("duck_release", "Duck Release", 20.0f, 2000.0f, 300.0f, 300.0f, "ms", 0,
                    detail::snapshot(&detail::S::duckReleaseMs)),
    detail::toggle("freeze", "Freeze", detail::tanks(&detail::T::freeze)),
    // Made and read by the effect base itself; listed because the host, the state and the page see it.
    detail::toggle("bypass", "Bypass", {}, true),
}};

// The first fault of a table, or nullptr when it has none: a default outside its range, an id
// used twice, a skew (or a centre) that gives no positive skew, a log range reaching 0.
constexpr const char* tableFault(const ParameterRow* rows, std::size_t count) noexcept
{
    const auto same = [](const char* a, const char* b) {
        while (*a != 0 && *a == *b)
            ++a, ++b;
        return *a == *b;
    };
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& r = rows[i];
        if (!(r.start < r.end))
            return "a range that does not rise";
        if (!(r.start <= r.defaultValue && r.defaultValue <= r.end))
            return "a default outside its range";
        if (!(r.skew > 0.0f))
            return "a skew that is not positive";
        if (r.centre != 0.0f && !(r.start < r.centre && r.centre < r.end))
            return "a centre outside its range";
        if (r.kind == Kind::log && !(r.start > 0.0f))
            return "a log range that does not start above 0";
        for (std::size_t j = 0; j < i; ++j)
            if (same(rows[j].id, r.id))
                return "an id used twice";
    }
    return nullptr;
}

static_assert(tableFault(parameterTable.data(), parameterTable.size()) == nullptr, "the parameter table is faulty");

// The index of the row with `id`, or the table's size when there is none.
constexpr std::size_t rowIndex(const char* id) noexcept
{
    for (std::size_t i = 0; i < parameterTable.size(); ++i)
    {
        const char* a = parameterTable[i].id;
        const char* b = id;
        while (*a != 0 && *a == *b)
            ++a, ++b;
        if (*a == *b)
            return i;
    }
    return parameterTable.size();
}

// The range's skew: the row's own, or worked out in floats so that `centre` sits at normalised 0.5.
float skewOf(const ParameterRow& row) noexcept;

// Copies one parameter's raw value into the field its row names (both tanks for shared fields).
void applyValue(dsp::ControlSnapshot& controls, const ParameterRow& row, float raw) noexcept;

// The controls with every parameter at its default (the engine's own field defaults differ: they
// are the middle of the road a bare engine starts from, not the plug-in's first sound).
dsp::ControlSnapshot controlsAtDefaults() noexcept;

} // namespace orlune
