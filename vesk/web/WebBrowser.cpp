/*
 * A component that shows the page through a Transport and passes the transport's reports to a
 * PageBridge. The constructor routes the bridge's unused keys to the host, registers the browser
 * as the transport's listener, and hands over the user script and the view settings before
 * anything loads. When the transport reports its window, the browser wraps that window in a child
 * frame that fills it. A failure drops the frame and paints the reason instead, after which no
 * later window is embedded.
 */
#include "WebBrowser.h"

#include "WindowBackdrop.h"

namespace vesk::web
{
namespace
{
/** The embedded view's frame, painted in the backdrop: the framework's own paints light grey,
    which shows until the view's window covers it. */
template <typename Base>
class BackdropFrame final : public Base
{
public:
    template <typename... Args>
    explicit BackdropFrame (juce::Colour backdropIn, Args&&... args) : Base (std::forward<Args> (args)...), backdrop (backdropIn)
    {
    }

    void paint (juce::Graphics& g) override { g.fillAll (backdrop); }

private:
    const juce::Colour backdrop;
};
} // namespace

WebBrowser::WebBrowser (Options options, std::unique_ptr<Transport> transportIn)
    : transport (std::move (transportIn)), bridge (std::move (options), *transport)
{
    setOpaque (true);
#if JUCE_WINDOWS
    // The focus the editor takes is handed on to the web view's window (see focusGained).
    setWantsKeyboardFocus (true);
#endif
    bridge.onUnusedKey = [this] (const PageKey& key)
    {
        // While the developer tools are on, keys the page did not use stay with the page and do
        // not reach the host.
        if (! bridge.getOptions().getViewSettings().developerTools)
            hostKeys.deliver (*this, key);
    };
    transport->setListener (this);
    // setUp follows setListener, the order Transport requires, and both come before any goToURL
    // can load a page.
    transport->setUp (bridge.getUserScript(), bridge.getOptions().getViewSettings());
    for (auto* listener : bridge.getOptions().getLifetimeListeners())
        listener->webViewConstructed (this);
}

WebBrowser::~WebBrowser()
{
    for (auto* listener : bridge.getOptions().getLifetimeListeners())
        listener->webViewDestructed (this);
    // The frame around the view's window goes first; clearing the listener afterwards stops any
    // further reports from reaching this object.
    embedded.reset();
    transport->setListener (nullptr);
}

void WebBrowser::goToURL (const juce::String& url)
{
    transport->load (url);
}

void WebBrowser::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload)
{
    // Events emitted while the browser is hidden are dropped, not held for later.
    if (isVisible())
        bridge.emitEvent (eventId, payload);
}

void WebBrowser::emitChangedEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload)
{
    if (isVisible())
        bridge.emitEventIfChanged (eventId, payload);
}

bool WebBrowser::pageAboutToLoad (const juce::String&)
{
    // Every navigation is allowed; navigationRequested answers each request with this result.
    return true;
}

void WebBrowser::paint (juce::Graphics& g)
{
    g.fillAll (bridge.getOptions().getViewSettings().background);
    // problem is set only by transportFailed, so the text is drawn only after a failure, over the
    // background.
    if (problem.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffe8dcc4));
        g.setFont (juce::Font (16.0f));
        g.drawFittedText (problem, getLocalBounds().reduced (32), juce::Justification::centred, 4);
    }
}

void WebBrowser::resized()
{
    if (embedded != nullptr)
        embedded->setBounds (getLocalBounds());
}

void WebBrowser::parentHierarchyChanged()
{
    auto* peer = getPeer();
    if (peer != nullptr)
        setWindowBackdrop (peer->getNativeHandle(), bridge.getOptions().getViewSettings().background);
    // The transport is told when the browser leaves the screen too, with null.
    transport->hostWindowChanged (peer != nullptr ? peer->getNativeHandle() : nullptr);
}

void WebBrowser::focusGained (FocusChangeType)
{
    transport->focusRequested();
}

void WebBrowser::windowReady (unsigned long xWindowId)
{
    // Only the first reported window is embedded, and none after a failure.
    if (embedded != nullptr || problem.isNotEmpty())
        return;
#if JUCE_WINDOWS
    // A window handle as Windows passes it between 32- and 64-bit code (LongToHandle); the
    // component owns the window from here on.
    embedded = std::make_unique<BackdropFrame<juce::HWNDComponent>> (bridge.getOptions().getViewSettings().background);
    embedded->setHWND (reinterpret_cast<void*> (static_cast<std::intptr_t> (static_cast<std::int32_t> (xWindowId))));
#else
    // The frame takes keyboard focus, and the foreign window may not resize it.
    embedded = std::make_unique<BackdropFrame<juce::XEmbedComponent>> (bridge.getOptions().getViewSettings().background,
                                                                       xWindowId, true, false);
#endif
    addAndMakeVisible (*embedded);
    embedded->setBounds (getLocalBounds());
}

void WebBrowser::pageMessage (const std::string& message)
{
    bridge.handlePageMessage (message);
}

void WebBrowser::resourceRequested (std::uint32_t requestId, const juce::String& url)
{
    bridge.handleResourceRequest (requestId, url);
}

void WebBrowser::navigationRequested (std::uint32_t requestId, const juce::String& url)
{
    transport->answerNavigation (requestId, pageAboutToLoad (url));
}

void WebBrowser::documentCommitted (const juce::String&)
{
    bridge.handleDocumentCommitted();
}

void WebBrowser::transportFailed (const juce::String& reason)
{
    // Dropping the frame lets the browser's own paint, with the reason, show where the view was.
    embedded.reset();
    problem = reason;
    repaint();
}
} // namespace vesk::web
