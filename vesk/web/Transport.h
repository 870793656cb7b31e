#pragma once

#include "WebOptions.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vesk::web
{
/** The pipe between the editor and whatever shows the page: on Linux WebKitGTK in a helper process,
    on Windows WebView2 in process; tests use fakes. Everything here happens on the message thread. */
class Transport
{
public:
    /** What the web view side reports. A request id must be answered exactly once. */
    struct Listener
    {
        virtual ~Listener() = default;
        /** The view's window is ready to be embedded: an X window id, or on Windows a window
            handle in its 32-bit form (HandleToLong), which the browser then owns. */
        virtual void windowReady (unsigned long xWindowId) = 0;
        /** A text the page posted with `window.__JUCE__.postMessage`, as UTF-8. */
        virtual void pageMessage (const std::string& message) = 0;
        /** The page asks for a URL of the provider's scheme; answer with `answerResource`. */
        virtual void resourceRequested (std::uint32_t requestId, const juce::String& url) = 0;
        /** Any frame wants to go to `url`; answer with `answerNavigation`. */
        virtual void navigationRequested (std::uint32_t requestId, const juce::String& url) = 0;
        /** A new top-level document replaced the page. */
        virtual void documentCommitted (const juce::String& url) = 0;
        /** The web view is gone or never came; `reason` is short and readable. */
        virtual void transportFailed (const juce::String& reason) = 0;
    };

    virtual ~Transport() = default;

    /** Called once by the browser before anything else is sent. */
    virtual void setListener (Listener* listener) = 0;
    /** Called once, after `setListener` and before anything loads: the script run in every new
        top-level document before the page's own scripts, and how the view itself looks and behaves. */
    virtual void setUp (const juce::String& userScript, const ViewSettings& view) = 0;
    virtual void load (const juce::String& url) = 0;
    virtual void evaluate (const juce::String& script) = 0;
    virtual void answerResource (std::uint32_t requestId, const std::optional<Resource>& resource) = 0;
    virtual void answerNavigation (std::uint32_t requestId, bool allow) = 0;

    /** The native window of the component that shows the view (on Windows the editor's window
        handle, inside which the view's own window is made), or null while it is on no screen.
        Transports whose view brings a window of its own ignore it. */
    virtual void hostWindowChanged (void* nativeWindow) { (void) nativeWindow; }
    /** The editor took the keyboard focus (a click into it, the host activating it): the page
        should have it. */
    virtual void focusRequested() {}
};
} // namespace vesk::web
