#pragma once

#include "HostKeys.h"
#include "PageBridge.h"
#include "Transport.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace vesk::web
{
/** A component showing a web page with the framework's native integration: it plays the part of
    the framework's browser component, with a transport to the web view in place of a built-in
    engine. The view's window (an X window, on Windows a window handle) is embedded when it is
    ready; if it never comes or goes away, the component shows a short message instead. Keys the
    page hands back as unused go on to the host's window (a development page keeps every key).
    Message thread only. */
class WebBrowser : public juce::Component, private Transport::Listener
{
public:
    WebBrowser (Options options, std::unique_ptr<Transport> transport);
    ~WebBrowser() override;

    /** "juce://juce.backend/" ("https://juce.backend/" on Windows): where the resource provider serves. */
    static juce::String getResourceProviderRoot() { return PageBridge::getResourceProviderRoot(); }

    void goToURL (const juce::String& url);

    /** Sends an event to the page, but only while this component's visible flag is set. */
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload);
    /** The same, but only when the payload differs from the last one of `eventId` that the page
        received this way (see `PageBridge::emitEventIfChanged`). */
    void emitChangedEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload);

    /** Asked for every navigation of the page or its frames: true lets it happen. */
    virtual bool pageAboutToLoad (const juce::String& url);

    /** The text shown when the web view is not available; empty while all is well. */
    const juce::String& getProblem() const noexcept { return problem; }
    Transport& getTransport() noexcept { return *transport; }
    PageBridge& getBridge() noexcept { return bridge; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void focusGained (FocusChangeType cause) override;

private:
    void windowReady (unsigned long xWindowId) override;
    void pageMessage (const std::string& message) override;
    void resourceRequested (std::uint32_t requestId, const juce::String& url) override;
    void navigationRequested (std::uint32_t requestId, const juce::String& url) override;
    void documentCommitted (const juce::String& url) override;
    void transportFailed (const juce::String& reason) override;

    std::unique_ptr<Transport> transport;
    HostKeys hostKeys;
    PageBridge bridge;
#if JUCE_WINDOWS
    std::unique_ptr<juce::HWNDComponent> embedded;
#else
    std::unique_ptr<juce::XEmbedComponent> embedded;
#endif
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (WebBrowser)
};
} // namespace vesk::web
