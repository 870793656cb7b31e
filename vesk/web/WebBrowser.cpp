#include "WebBrowser.h"

namespace vesk::web
{
WebBrowser::WebBrowser (Options options, std::unique_ptr<Transport> transportIn)
    : transport (std::move (transportIn)), bridge (std::move (options), *transport)
{
    setOpaque (true);
    transport->setListener (this);
    transport->setUserScript (bridge.getUserScript());
    for (auto* listener : bridge.getOptions().getLifetimeListeners())
        listener->webViewConstructed (this);
}

WebBrowser::~WebBrowser()
{
    for (auto* listener : bridge.getOptions().getLifetimeListeners())
        listener->webViewDestructed (this);
    embedded.reset();
    transport->setListener (nullptr);
}

void WebBrowser::goToURL (const juce::String& url)
{
    transport->load (url);
}

void WebBrowser::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload)
{
    if (isVisible())
        bridge.emitEvent (eventId, payload);
}

bool WebBrowser::pageAboutToLoad (const juce::String&)
{
    return true;
}

void WebBrowser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff141210));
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

void WebBrowser::windowReady (unsigned long xWindowId)
{
    if (embedded != nullptr || problem.isNotEmpty())
        return;
#if JUCE_WINDOWS
    // A window handle as Windows passes it between 32- and 64-bit code (LongToHandle); the
    // component owns the window from here on.
    embedded = std::make_unique<juce::HWNDComponent>();
    embedded->setHWND (reinterpret_cast<void*> (static_cast<std::intptr_t> (static_cast<std::int32_t> (xWindowId))));
#else
    embedded = std::make_unique<juce::XEmbedComponent> (xWindowId, true, false);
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
    embedded.reset();
    problem = reason;
    repaint();
}
} // namespace vesk::web
