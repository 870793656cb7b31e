/*
 * Renders a decay analysis as a 1200×660 image. The image has a header with title and subtitle, a
 * footer with the tail's left/right correlation and two panels: energy-decay curves against time,
 * and decay times against frequency. Axes maps data to pixels and draws gridlines, and niceStep
 * picks round grid spacings for both panels. Each band's colour comes from its index modulo 7,
 * which keeps curves, legend rows and dots in step. The asked decays are drawn as dashed lines and
 * need one value per analysed band. writePngAtomically writes the image with the same
 * hidden-file-then-rename pattern as the WAV writer.
 */
#include "DecayPicture.h"

#include "PartFileCleanup.h"

#include <algorithm>
#include <cmath>

namespace
{
// The editor page's palette.
const juce::Colour background (22, 22, 24);
const juce::Colour panelTop (0xff10173a), panelBottom (0xff19224d), panelEdge (0xff23336f);
const juce::Colour gold (0xffe8c877), cream (0xfff4ead2), crimson (0xffa3182f);
// One colour per octave, warm for the bass and pale for the treble, from the page's lamps and glass.
const juce::Colour bandColours[] = { juce::Colour (0xffd0344c), juce::Colour (0xffff9aa8), juce::Colour (0xffe08a1e),
                                     juce::Colour (0xffe8c877), juce::Colour (0xffffd9a0), juce::Colour (0xfff4ead2),
                                     juce::Colour (0xffaab6e8) };

constexpr int width = 1200, height = 660;
// The bottom of the energy plot; curves below it are pushed just past the clipped edge.
constexpr double floorDb = -70.0;

juce::Font serif (float size, bool bold = false)
{
    return juce::Font ("DejaVu Serif", size, bold ? juce::Font::bold : juce::Font::plain);
}

juce::String bandName (double centre)
{
    // 4000 becomes "4 kHz" and 125 becomes "125 Hz".
    return centre >= 1000.0 ? juce::String (centre / 1000.0, 0) + " kHz" : juce::String ((int) centre) + " Hz";
}

// The area is taken by value, so removing the 38-pixel title strip leaves the caller's rectangle
// whole; this is why the panel drawers trim their own top margin.
void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
{
    g.setGradientFill (juce::ColourGradient (panelTop, area.getTopLeft(), panelBottom, area.getBottomLeft(), false));
    g.fillRoundedRectangle (area, 10.0f);
    g.setColour (gold.withAlpha (0.35f));
    g.drawRoundedRectangle (area.reduced (0.5f), 10.0f, 1.0f);
    g.setColour (gold);
    g.setFont (serif (17.0f, true));
    g.drawText (title.toUpperCase(), area.removeFromTop (38.0f).reduced (18.0f, 0.0f), juce::Justification::centredLeft);
}

/** A plot area with gridlines; maps data to pixels. */
struct Axes
{
    juce::Rectangle<float> area;
    double x0, x1, y0, y1;
    bool logX = false;

    float x (double v) const
    {
        // On a log axis a value is placed by its ratio to x0. With 90 to 11000 Hz, 1 kHz gives ln
        // 11.1 / ln 122.2 ≈ 0.50, near the middle.
        const auto t = logX ? std::log (v / x0) / std::log (x1 / x0) : (v - x0) / (x1 - x0);
        return area.getX() + (float) t * area.getWidth();
    }

    float y (double v) const
    {
        // Screen y grows downward, so y0 sits at the bottom of the area.
        return area.getBottom() - (float) ((v - y0) / (y1 - y0)) * area.getHeight();
    }

    void gridX (juce::Graphics& g, double v, const juce::String& label) const
    {
        g.setColour (gold.withAlpha (0.14f));
        g.drawVerticalLine ((int) std::round (x (v)), area.getY(), area.getBottom());
        g.setColour (cream.withAlpha (0.75f));
        g.setFont (serif (13.0f));
        g.drawText (label, juce::Rectangle<float> (x (v) - 40.0f, area.getBottom() + 6.0f, 80.0f, 18.0f),
                    juce::Justification::centred);
    }

    void gridY (juce::Graphics& g, double v, const juce::String& label) const
    {
        g.setColour (gold.withAlpha (0.14f));
        g.drawHorizontalLine ((int) std::round (y (v)), area.getX(), area.getRight());
        g.setColour (cream.withAlpha (0.75f));
        g.setFont (serif (13.0f));
        g.drawText (label, juce::Rectangle<float> (area.getX() - 66.0f, y (v) - 9.0f, 58.0f, 18.0f),
                    juce::Justification::centredRight);
    }
};

/** Dash pattern of the k-th tank's asked line. */
const float* askedDashes (size_t k)
{
    static const float patterns[2][2] = { { 3.0f, 4.0f }, { 9.0f, 5.0f } };
    // Two patterns alternate, so a third tank would reuse the first pattern.
    return patterns[k % 2];
}

/** A round step for gridlines: about `count` of them over `span`. */
double niceStep (double span, int count)
{
    // Rounds the raw step up to 1, 2, 5 or 10 times a power of ten. Span 2.2 over 6 gives a raw
    // step of 0.367 and a step of 0.5. Both callers pass a positive span.
    const auto raw = span / count;
    const auto magnitude = std::pow (10.0, std::floor (std::log10 (raw)));
    for (const auto m : { 1.0, 2.0, 5.0, 10.0 })
        if (raw <= m * magnitude)
            return m * magnitude;
    return 10.0 * magnitude;
}

void drawCurves (juce::Graphics& g, juce::Rectangle<float> panel, const decay::DecayAnalysis& analysis)
{
    // Time axis: until the slowest band is 60 dB down, or the whole render.
    double end = 0.0;
    for (const auto& band : analysis.bands)
    {
        size_t i = 0;
        // The first curve point at or below -60 dB; a band that never gets there counts its whole
        // curve length.
        while (i < band.curveDb.size() && band.curveDb[i] > -60.0f)
            ++i;
        end = std::max (end, (double) i * decay::DecayAnalysis::curveStepSeconds);
    }
    // Adds 10% headroom and keeps the axis between 0.1 s and the rendered length. A slowest band
    // reaching -60 dB at 2.0 s in a 5 s render gives 2.2 s.
    end = juce::jlimit (0.1, std::max (0.1, analysis.seconds), end * 1.1);

    // The margins leave room for the dB labels on the left, the legend on the right, the panel
    // title on top and the time labels underneath.
    Axes axes { panel.reduced (18.0f).withTrimmedTop (30.0f).withTrimmedLeft (58.0f).withTrimmedBottom (34.0f)
                     .withTrimmedRight (90.0f),
                0.0, end, floorDb, 0.0 };
    const auto step = niceStep (end, 6);
    // The small epsilon keeps the last gridline from being lost to accumulated floating-point
    // error.
    for (double t = 0.0; t <= end + 1e-9; t += step)
        axes.gridX (g, t, juce::String (t, step < 0.1 ? 2 : (step < 1.0 ? 1 : 0)) + " s");
    for (double db = 0.0; db >= floorDb; db -= 10.0)
        axes.gridY (g, db, juce::String ((int) db) + " dB");
    // The stretch T30 is fitted over.
    g.setColour (gold.withAlpha (0.07f));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (axes.area.getX(), axes.y (-5.0), axes.area.getRight(),
                                                            axes.y (-35.0)));
    g.setColour (gold.withAlpha (0.6f));
    g.setFont (serif (12.0f));
    g.drawText ("T30 fit, -5 to -35 dB", juce::Rectangle<float> (axes.area.getRight() - 160.0f, axes.y (-35.0) - 18.0f, 154.0f, 16.0f),
                juce::Justification::centredRight);

    // The clip is limited to the plot while the curves are drawn and then restored, so the legend
    // outside the plot can still be drawn.
    g.saveState();
    g.reduceClipRegion (axes.area.toNearestInt());
    for (size_t b = 0; b < analysis.bands.size(); ++b)
    {
        const auto& curve = analysis.bands[b].curveDb;
        juce::Path path;
        for (size_t i = 0; i < curve.size(); ++i)
        {
            const auto t = (double) i * decay::DecayAnalysis::curveStepSeconds;
            if (t > end)
                break;
            // Clamping to 5 dB below the floor keeps very low values, including minus infinity, at
            // a finite point just beyond the clipped edge.
            const auto p = juce::Point<float> (axes.x (t), axes.y (std::max ((double) curve[i], floorDb - 5.0)));
            i == 0 ? path.startNewSubPath (p) : path.lineTo (p);
        }
        g.setColour (bandColours[b % 7]);
        g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.restoreState();

    // Legend down the right edge.
    auto legend = juce::Rectangle<float> (axes.area.getRight() + 16.0f, axes.area.getY(), 80.0f, 22.0f);
    for (size_t b = 0; b < analysis.bands.size(); ++b)
    {
        g.setColour (bandColours[b % 7]);
        g.fillRoundedRectangle (legend.getX(), legend.getCentreY() - 2.0f, 18.0f, 4.0f, 2.0f);
        g.setColour (cream);
        g.setFont (serif (13.0f));
        g.drawText (bandName (analysis.bands[b].centreHz), legend.withTrimmedLeft (24.0f), juce::Justification::centredLeft);
        legend.translate (0.0f, 22.0f);
    }
}

void drawDecayTimes (juce::Graphics& g, juce::Rectangle<float> panel, const decay::DecayAnalysis& analysis,
                     const std::vector<AskedDecay>& asked)
{
    // The scale starts at 0.5 s at least and grows to fit both measured times and the asked times
    // of tanks that are not frozen.
    double top = 0.5;
    for (const auto& band : analysis.bands)
        top = std::max ({ top, band.t30.value_or (0.0), band.earlyDecayTime.value_or (0.0) });
    for (const auto& tank : asked)
        if (! tank.held)
            for (const auto s : tank.seconds)
                top = std::max (top, s);
    const auto step = niceStep (top * 1.15, 5);
    // With a largest value of 2.0 s: 2.3 gives a step of 0.5, and ceil(4.6)·0.5 puts the top at
    // 2.5 s.
    top = std::ceil (top * 1.15 / step) * step;

    Axes axes { panel.reduced (18.0f).withTrimmedTop (30.0f).withTrimmedLeft (58.0f).withTrimmedBottom (60.0f)
                     .withTrimmedRight (10.0f),
                90.0, 11000.0, 0.0, top, true };
    // The extra 36 pixels on the right hold each tank's name at the treble end of its asked line.
    axes.area = axes.area.withTrimmedRight (36.0f);
    for (const auto& band : analysis.bands)
        axes.gridX (g, band.centreHz, bandName (band.centreHz));
    for (double s = 0.0; s <= top + 1e-9; s += step)
        axes.gridY (g, s, juce::String (s, step < 1.0 ? 1 : 0) + " s");

    // Asked decay: a dashed cream line per tank heard, named at its treble end.
    for (size_t k = 0; k < asked.size(); ++k)
    {
        if (asked[k].held || analysis.bands.empty())
            continue;
        juce::Path line;
        for (size_t b = 0; b < analysis.bands.size(); ++b)
        {
            const auto centre = analysis.bands[b].centreHz;
            // Asked seconds are indexed by band, so each tank's seconds must hold at least one
            // value per analysed band, in the same order.
            const auto p = juce::Point<float> (axes.x (centre), axes.y (asked[k].seconds[b]));
            b == 0 ? line.startNewSubPath (p) : line.lineTo (p);
        }
        juce::Path dashed;
        // The dashes are built as an outline and then filled.
        juce::PathStrokeType (1.6f).createDashedStroke (dashed, line, askedDashes (k), 2);
        g.setColour (cream.withAlpha (0.8f));
        g.fillPath (dashed);
        g.setFont (serif (12.0f));
        g.drawText (asked[k].tank, juce::Rectangle<float> (line.getCurrentPosition().x + 8.0f,
                                                           line.getCurrentPosition().y - 7.0f, 40.0f, 14.0f),
                    juce::Justification::centredLeft);
    }

    // Measured: EDT thin, T30 bold with dots; a band that never fell 35 dB gets a crimson mark at the top.
    auto drawMeasured = [&] (auto get, float thickness, float dot, juce::Colour colour) {
        // A band with no value ends the current subpath, so the line shows a gap there instead of
        // bridging it.
        juce::Path line;
        bool open = false;
        for (const auto& band : analysis.bands)
        {
            const auto value = get (band);
            if (! value)
            {
                open = false;
                continue;
            }
            const auto p = juce::Point<float> (axes.x (band.centreHz), axes.y (*value));
            open ? line.lineTo (p) : line.startNewSubPath (p);
            open = true;
        }
        g.setColour (colour);
        g.strokePath (line, juce::PathStrokeType (thickness));
        // The dots are drawn after the line so they sit on top, in the band's colour with an
        // outline in the background colour.
        for (size_t b = 0; b < analysis.bands.size(); ++b)
            if (const auto value = get (analysis.bands[b]))
            {
                const auto p = juce::Point<float> (axes.x (analysis.bands[b].centreHz), axes.y (*value));
                g.setColour (bandColours[b % 7]);
                g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (p));
                g.setColour (background);
                g.drawEllipse (juce::Rectangle<float> (dot, dot).withCentre (p), 1.0f);
            }
    };
    // EDT is drawn first so the bolder T30 line covers it where the two meet.
    drawMeasured ([] (const decay::BandDecay& b) { return b.earlyDecayTime; }, 1.2f, 7.0f, cream.withAlpha (0.45f));
    drawMeasured ([] (const decay::BandDecay& b) { return b.t30; }, 2.6f, 12.0f, gold);
    // The note appears only when at least one band has no T30.
    if (std::any_of (analysis.bands.begin(), analysis.bands.end(), [] (const decay::BandDecay& b) { return ! b.t30; }))
    {
        g.setColour (crimson.brighter (0.6f));
        g.setFont (serif (13.0f));
        g.drawText (juce::String::fromUTF8 ("\xe2\x86\x91 no T30: does not fall 35 dB within the ")
                        + juce::String (analysis.seconds, 1) + " s rendered",
                    axes.area.withTrimmedTop (18.0f).withHeight (18.0f).reduced (8.0f, 0.0f), juce::Justification::centredLeft);
    }
    for (const auto& band : analysis.bands)
        if (! band.t30)
        {
            g.setColour (crimson.brighter (0.4f));
            g.setFont (serif (20.0f, true));
            g.drawText (juce::String::fromUTF8 ("\xe2\x86\x91"), // an arrow up: longer than the render shows
                        juce::Rectangle<float> (axes.x (band.centreHz) - 12.0f, axes.area.getY() - 4.0f, 24.0f, 24.0f),
                        juce::Justification::centred);
        }

    // Key under the axis.
    auto key = juce::Rectangle<float> (axes.area.getX() - 40.0f, axes.area.getBottom() + 32.0f, axes.area.getWidth() + 40.0f, 20.0f);
    const auto font = serif (13.0f);
    g.setFont (font);
    auto item = [&] (juce::Colour colour, const float* dashes, const juce::String& text) {
        // Each key slot is as wide as its text plus room for a 26-pixel line sample, and slots are
        // taken from the left in turn.
        auto slot = key.removeFromLeft (34.0f + font.getStringWidthFloat (text) + 20.0f);
        g.setColour (colour);
        const juce::Line<float> sample (slot.getX(), slot.getCentreY(), slot.getX() + 26.0f, slot.getCentreY());
        if (dashes != nullptr)
            g.drawDashedLine (sample, dashes, 2, 1.6f);
        else
            g.drawLine (sample, 3.0f);
        g.setColour (cream);
        g.drawText (text, slot.withTrimmedLeft (32.0f), juce::Justification::centredLeft);
    };
    item (gold, nullptr, "T30");
    item (cream.withAlpha (0.6f), nullptr, "EDT");
    for (size_t k = 0; k < asked.size(); ++k)
        item (cream.withAlpha (0.8f), askedDashes (k), asked[k].held ? asked[k].tank + " frozen" : "asked " + asked[k].tank);
}
} // namespace

juce::Image drawDecayPicture (const decay::DecayAnalysis& analysis, const std::vector<AskedDecay>& asked,
                              const juce::String& subtitle)
{
    // A new RGB image is created cleared before the background is painted.
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);

    auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (24.0f, 18.0f);
    // The header, the footer, an 8-pixel gap and then the two panels are carved in turn from the
    // same rectangle, so this order sets the layout.
    auto header = area.removeFromTop (64.0f);
    g.setColour (gold);
    g.setFont (serif (28.0f, true));
    g.drawText (juce::String::fromUTF8 ("ORLUNE  \xc2\xb7  DECAY"), header.removeFromTop (36.0f), juce::Justification::centredLeft);
    g.setColour (cream.withAlpha (0.85f));
    g.setFont (serif (15.0f));
    g.drawText (subtitle, header, juce::Justification::centredLeft);

    auto footer = area.removeFromBottom (26.0f);
    g.setColour (cream.withAlpha (0.75f));
    g.setFont (serif (14.0f));
    g.drawText (analysis.tailCorrelation ? "Left/right correlation of the tail: " + juce::String (*analysis.tailCorrelation, 2)
                                         : juce::String ("Left/right correlation of the tail: none (no tail)"),
                footer, juce::Justification::centredLeft);

    area.removeFromBottom (8.0f);
    // The energy panel takes 56% of the remaining width; after a 16-pixel gap, the decay-time
    // panel takes the rest.
    const auto left = area.removeFromLeft (area.getWidth() * 0.56f);
    area.removeFromLeft (16.0f);
    drawPanel (g, left, "Energy decay per octave");
    drawCurves (g, left, analysis);
    drawPanel (g, area, "Decay time against frequency");
    drawDecayTimes (g, area, analysis, asked);
    return image;
}

juce::String writePngAtomically (const juce::Image& image, const juce::File& file)
{
    const auto directory = file.getParentDirectory();
    if (! directory.isDirectory())
        return "output folder does not exist: " + directory.getFullPathName();
    if (file.isDirectory())
        return "output is a folder: " + file.getFullPathName();
    const auto temporary = directory.getNonexistentChildFile ("." + file.getFileName() + ".part", "", false);
    const PartFileCleanup cleanup (temporary);
    {
        juce::FileOutputStream stream (temporary);
        juce::PNGImageFormat png;
        // The comma operator flushes before the status is read, so a failed PNG write and a failed
        // flush both take the same error path.
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream) || (stream.flush(), ! stream.getStatus().wasOk()))
        {
            temporary.deleteFile();
            return "cannot write picture: " + file.getFullPathName();
        }
    }
    // The target is replaced only after the PNG has been written whole and its stream closed.
    if (! temporary.moveFileTo (file))
    {
        temporary.deleteFile();
        return "cannot replace picture: " + file.getFullPathName();
    }
    return {};
}
