#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

/** Where a point of Orlune's page lands in the editor. The page lays itself out on a stage (stage
    px) and fits its view rectangle into the window, scaled as one unit and centred: x 86, y -37,
    1363 wide and the stage height + 82 high. The organ's controls are placed in body coordinates,
    148 stage px below the stage's top. */
struct StageGeometry
{
    static constexpr double viewX = 86.0, viewY = -37.0, viewWidth = 1363.0, viewExtraHeight = 82.0;
    static constexpr double bodyOffset = 148.0;
    static constexpr double closedStageHeight = 1130.0, openStageHeight = 1502.0;

    double stageHeight = closedStageHeight;
    juce::Point<int> windowSize; ///< the editor's size in window px

    double viewHeight() const { return stageHeight + viewExtraHeight; }

    double scale() const { return std::min (windowSize.x / viewWidth, windowSize.y / viewHeight()); }

    /** Window px (from the editor's top left) of a stage point. */
    juce::Point<int> toWindow (double stageX, double stageY) const
    {
        const auto s = scale();
        const auto ox = (windowSize.x - viewWidth * s) / 2.0 - viewX * s;
        const auto oy = (windowSize.y - viewHeight() * s) / 2.0 - viewY * s;
        return { (int) std::lround (ox + stageX * s), (int) std::lround (oy + stageY * s) };
    }

    juce::Point<int> bodyToWindow (double bodyX, double bodyY) const { return toWindow (bodyX, bodyY + bodyOffset); }

    /** The editor's height for a width at the view's aspect, rounded as the editor rounds it. */
    static int heightFor (int width, double stageHeight)
    {
        return (int) std::nearbyint (width / (viewWidth / (stageHeight + viewExtraHeight)));
    }
};
