/*
 * Sets the X11 background pixel of the window behind `nativeWindow` from a colour, over a display
 * connection opened and closed within the one call. The colour is packed into a pixel by the
 * window's own TrueColor visual masks; windows of other visual classes are left unchanged.
 */
#include "WindowBackdrop.h"

#include "X11QuietErrors.h"

#include <X11/Xlib.h>

namespace vesk::web
{
void setWindowBackdrop (void* nativeWindow, juce::Colour colour)
{
    const auto window = (Window) (juce::pointer_sized_uint) nativeWindow;
    if (window == 0)
        return;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    {
        // The quieting guard sits in its own block so that it ends before the display is closed
        // below.
        const X11QuietErrors quiet (display);
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, window, &attributes) != 0 && attributes.visual != nullptr
            && attributes.visual->c_class == TrueColor)
        {
            // The colour's bits placed by the window's own visual (a 32-bit window's alpha opaque).
            auto place = [] (unsigned long mask, juce::uint8 value)
            {
                if (mask == 0)
                    return 0ul;
                // Finds the mask's lowest set bit and moves the 8-bit value there, clipped to the
                // mask: a red mask of 0xff0000 with red 0x80 gives 0x800000.
                int shift = 0;
                while (((mask >> shift) & 1ul) == 0)
                    ++shift;
                return ((unsigned long) value << shift) & mask;
            };
            const auto v = attributes.visual;
            auto pixel = place (v->red_mask, colour.getRed()) | place (v->green_mask, colour.getGreen())
                         | place (v->blue_mask, colour.getBlue());
            if (attributes.depth == 32)
                pixel |= 0xff000000ul & ~(v->red_mask | v->green_mask | v->blue_mask);
            XSetWindowBackground (display, window, pixel);
        }
    }
    XCloseDisplay (display);
}
} // namespace vesk::web
