/*
 * Reads the screen back from the X root window and derives test measurements from it. grab copies
 * a screen rectangle into an RGB image. waitUntilStill grabs repeatedly until the pixels stop
 * changing. darkness reduces a square of an image to one ink level. savePng writes an image out.
 * Each grab opens and closes its own display connection, so the functions share no state.
 */
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

namespace ScreenCapture
{
juce::Image grab (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, root, &attributes);
    // Clipping to the root window's size keeps XGetImage inside the screen; an area wholly off
    // screen yields an invalid image.
    const auto clipped = area.getIntersection ({ 0, 0, attributes.width, attributes.height });
    juce::Image shot;
    if (! clipped.isEmpty())
        if (auto* image = XGetImage (display, root, clipped.getX(), clipped.getY(), (unsigned) clipped.getWidth(),
                                     (unsigned) clipped.getHeight(), AllPlanes, ZPixmap))
        {
            shot = juce::Image (juce::Image::RGB, clipped.getWidth(), clipped.getHeight(), false);
            const juce::Image::BitmapData pixels (shot, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < clipped.getHeight(); ++y)
                for (int x = 0; x < clipped.getWidth(); ++x)
                {
                    const auto p = XGetPixel (image, x, y);
                    // Reads bits 16–23, 8–15 and 0–7 of each pixel value as red, green and blue.
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                               (juce::uint8) (p & 0xff)));
                }
            XDestroyImage (image);
        }
    XCloseDisplay (display);
    return shot;
}

bool savePng (const juce::Image& image, const juce::File& target)
{
    if (! image.isValid())
        return false;
    target.getParentDirectory().createDirectory();
    // The old file is deleted first because a JUCE FileOutputStream on an existing file writes at
    // its end.
    target.deleteFile();
    juce::FileOutputStream out (target);
    const auto ok = out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    // The path is printed even when writing failed; the return value tells which happened.
    std::cout << "  screenshot " << target.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")"
              << std::endl;
    return ok;
}

namespace
{
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // An invalid image, or images of different sizes, count as different, so a failed grab
    // registers as a change.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < pa.height; ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (pa.width * pa.pixelStride)) != 0)
            return false;
    return true;
}
} // namespace

juce::Image waitUntilStill (juce::Rectangle<int> area, const std::function<void (int)>& pump, int quietMs, int timeoutMs, bool& still)
{
    const auto start = juce::Time::getMillisecondCounter();
    auto last = grab (area);
    auto lastChange = juce::Time::getMillisecondCounter();
    still = false;
    // Unsigned subtraction keeps elapsed time correct across the millisecond counter's wrap.
    while (juce::Time::getMillisecondCounter() - start < (juce::uint32) timeoutMs)
    {
        pump (100);
        auto next = grab (area);
        const auto now = juce::Time::getMillisecondCounter();
        // The quiet time runs from the last grab that differed from the one before it; with
        // quietMs 300 and pump(100), about three unchanged grabs in a row end the wait.
        if (! samePixels (next, last))
            lastChange = now;
        last = next;
        if (now - lastChange >= (juce::uint32) quietMs)
        {
            still = true;
            break;
        }
    }
    // On timeout still stays false and the most recent grab is returned anyway.
    return last;
}

double darkness (const juce::Image& image, juce::Point<int> centre, int radius, double quantile)
{
    std::vector<double> levels;
    for (int y = centre.y - radius; y <= centre.y + radius; ++y)
        for (int x = centre.x - radius; x <= centre.x + radius; ++x)
            if (image.getBounds().contains (x, y))
            {
                const auto c = image.getPixelAt (x, y);
                // Rec. 709 luma weights; subtracting from 255 makes black 255 and white 0.
                levels.push_back (255.0 - (0.2126 * c.getRed() + 0.7152 * c.getGreen() + 0.0722 * c.getBlue()));
            }
    // A square wholly outside the image gives 0, and squares near an edge use only their pixels
    // inside it.
    if (levels.empty())
        return 0.0;
    // The rounded quantile position among the sorted levels: radius 2 gives 25 pixels, and
    // quantile 0.9 picks index lround(0.9 × 24) = 22. nth_element then puts the level that belongs
    // there in sorted order at that position.
    const auto at = levels.begin() + (std::ptrdiff_t) std::lround (std::clamp (quantile, 0.0, 1.0) * (double) (levels.size() - 1));
    std::nth_element (levels.begin(), at, levels.end());
    return *at;
}

} // namespace ScreenCapture
