#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the X server shows, read back from its root window (no compositor under Xvfb, so this is
    what a user would see). */
namespace ScreenCapture
{
/** The screen's pixels in `area` (screen px), clipped to the screen; an invalid image when the
    display cannot be opened. */
juce::Image grab (juce::Rectangle<int> area);

/** Writes `image` as PNG, replacing `target`; says where on stdout. */
bool savePng (const juce::Image& image, const juce::File& target);

/** Grabs `area` every ~100 ms, running `pump` in between, until two grabs `quietMs` apart are equal
    or `timeoutMs` passes; returns the last grab and whether the area came to rest. */
juce::Image waitUntilStill (juce::Rectangle<int> area, const std::function<void (int ms)>& pump, int quietMs, int timeoutMs,
                            bool& still);

/** Darkness (255 − luminance, 0..255) of the square of half-width `radius` around `centre`: the
    level that the darkest (1 − `quantile`) of its pixels reach (0.5 gives the median; 0.9 picks out
    thin ink strokes on a light ground). */
double darkness (const juce::Image& image, juce::Point<int> centre, int radius, double quantile = 0.5);
} // namespace ScreenCapture
