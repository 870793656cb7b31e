#include "WebEditor.h"

#if JUCE_WINDOWS
 #include "vesk/web/WebView2Transport.h"
#else
 #include "vesk/web/HelperTransport.h"
#endif
#include "vesk/web/LevelsEvent.h"
#include "vesk/web/NativeFunctions.h"
#include "vesk/web/NavigationRule.h"
#include "vesk/web/ResourceProvider.h"

#include <cmath>
#include <cstdlib>

namespace vesk
{
namespace
{
// A page asking for an absurd stage shape must not ask the windowing system for a window tens of
// thousands of pixels high; within these, every size limit stays below 7800 px.
constexpr double minimumStageAspect = 0.25;
constexpr double maximumStageAspect = 4.0;

int roundHalfEven (double v)
{
    return (int) std::nearbyint (v); // the default rounding mode rounds halves to even
}

juce::String readUiUrl()
{
#if JUCE_WINDOWS
    const wchar_t* value = _wgetenv (L"VESK_UI_URL");
    return value != nullptr ? juce::String (value) : juce::String();
#else
    const char* value = std::getenv ("VESK_UI_URL");
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
#endif
}

juce::File pageLogFor (const FxProcessor& processor)
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Logs/" + processor.name + "/ui.log");
}
} // namespace

WebEditor::Browser::Browser (web::Options options, std::unique_ptr<web::Transport> transport, const juce::String& uiUrlIn)
    : web::WebBrowser (std::move (options), std::move (transport)), uiUrl (uiUrlIn)
{
}

bool WebEditor::Browser::pageAboutToLoad (const juce::String& url)
{
    return web::isWithin (url, getResourceProviderRoot()) || (uiUrl.isNotEmpty() && web::isWithin (url, uiUrl));
}

//==============================================================================
WebEditor::WebEditor (FxProcessor& processor)
#if JUCE_WINDOWS
    : WebEditor (processor, std::make_unique<web::WebView2Transport> (web::WebView2Transport::locateLoader(),
                                                                      web::WebView2Transport::userDataFolder(),
                                                                      web::WebView2Transport::fallbackUserDataFolder(),
                                                                      pageLogFor (processor)))
#else
    : WebEditor (processor, std::make_unique<web::HelperTransport> (web::HelperTransport::locateHelper()))
#endif
{
}

WebEditor::WebEditor (FxProcessor& processor, std::unique_ptr<web::Transport> transport)
    : juce::AudioProcessorEditor (processor), fxProcessor (processor)
{
    uiUrl = readUiUrl();
    logFile = pageLogFor (fxProcessor);

    auto options = buildOptions();
    browser = std::make_unique<Browser> (std::move (options), std::move (transport), uiUrl);
    addAndMakeVisible (*browser);
    browser->goToURL (uiUrl.isNotEmpty() ? uiUrl : web::WebBrowser::getResourceProviderRoot());

    setResizable (true, true);
    setStageSize (initialStageWidth, initialStageHeight);
    setSize (defaultWidth, roundHalfEven (defaultWidth / stageAspect));
    startTimer (levelsIntervalMs);
}

WebEditor::~WebEditor()
{
    stopTimer();
}

web::Options WebEditor::buildOptions()
{
    // A development page keeps the engine's menu, inspector and keys; the shipped face has none.
    auto options = web::Options()
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       .withBackgroundColour (fxProcessor.getEditorBackdrop())
                       .withDeveloperTools (uiUrl.isNotEmpty())
                       .withResourceProvider ([table = web::EmbeddedTable::fromBinaryData()] (const juce::String& path)
                                              { return web::provideResource (table, path); });
    options = web::withNativeFunctions (options, *this, fxProcessor, logFile);

    // One relay per parameter, by class; every page gesture flushes the state at its ends so that
    // it becomes exactly one undo step (see GestureBoundary).
    auto& state = fxProcessor.state;
    auto flush = [&state] { state.copyState(); };
    for (auto* p : fxProcessor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;
        const auto id = parameter->getParameterID();
        if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
        {
            auto& relay = *comboRelays.emplace_back (std::make_unique<web::WebComboBoxRelay> (id));
            options = relay.buildOptions (options);
            comboAttachments.push_back (std::make_unique<web::WebComboBoxParameterAttachment> (*parameter, relay, &fxProcessor.undoManager, flush));
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            auto& relay = *toggleRelays.emplace_back (std::make_unique<web::WebToggleButtonRelay> (id));
            options = relay.buildOptions (options);
            toggleAttachments.push_back (std::make_unique<web::WebToggleButtonParameterAttachment> (*parameter, relay, &fxProcessor.undoManager, flush));
        }
        else
        {
            auto& relay = *sliderRelays.emplace_back (std::make_unique<web::WebSliderRelay> (id));
            options = relay.buildOptions (options);
            sliderAttachments.push_back (std::make_unique<web::WebSliderParameterAttachment> (*parameter, relay, &fxProcessor.undoManager, flush));
        }
    }
    return options;
}

void WebEditor::setStageSize (double width, double height)
{
    const auto aspect = width / juce::jmax (height, 1.0);
    if (! std::isfinite (aspect) || aspect <= 0.0)
        return; // a shape no window can have: keep the current one
    stageAspect = juce::jlimit (minimumStageAspect, maximumStageAspect, aspect);

    // The width is kept: taken before the new limits pass the bounds through the constrainer, which
    // still holds the old aspect ratio and could move the width.
    const auto keptWidth = getWidth() > 0 ? getWidth() : defaultWidth;

    const auto minimumHeight = juce::jmax (0, roundHalfEven (minimumWidth / stageAspect));
    const auto maximumHeight = juce::jmax (minimumHeight, roundHalfEven (maximumWidth / stageAspect));
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    getConstrainer()->setFixedAspectRatio (stageAspect);

    setWindowWidth (keptWidth);
}

void WebEditor::setWindowWidth (int width)
{
    const auto w = juce::jlimit (minimumWidth, maximumWidth, width);
    setSize (w, roundHalfEven (w / stageAspect));
}

void WebEditor::resized()
{
    if (browser != nullptr)
        browser->setBounds (getLocalBounds());
}

void WebEditor::timerCallback()
{
    // The peaks are taken at every tick; an event the page already has is not sent again, so an
    // untouched editor leaves the page (and its web view) idle.
    browser->emitChangedEventIfBrowserIsVisible ("levels", web::makeLevelsEvent (fxProcessor));
}
} // namespace vesk
