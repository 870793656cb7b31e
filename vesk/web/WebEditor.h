#pragma once

#include "vesk/FxProcessor.h"
#include "vesk/web/WebAttachments.h"
#include "vesk/web/WebBrowser.h"
#include "vesk/web/WebRelays.h"

#include <memory>
#include <vector>

namespace vesk
{
/** The processor's editor: one web browser filling the window, showing the page from the embedded
    files (or from "VESK_UI_URL" during development), wired to the processor through the native
    functions, one relay per parameter and the "levels" event, built every 33 ms and sent when it
    differs from the last one the page received. The window keeps the proportions of the page's
    design stage, 648 to 1944 px wide. Message thread only. */
class WebEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int defaultWidth = 864;
    static constexpr int minimumWidth = 648;
    static constexpr int maximumWidth = 1944;
    static constexpr double initialStageWidth = 1363.0;
    static constexpr double initialStageHeight = 1212.0;
    static constexpr int levelsIntervalMs = 33;

    /** The page's browser: the embedded files, and the development address when one is set, are
        the only places it may go. */
    class Browser : public web::WebBrowser
    {
    public:
        Browser (web::Options options, std::unique_ptr<web::Transport> transport, const juce::String& uiUrl);
        bool pageAboutToLoad (const juce::String& url) override;

    private:
        const juce::String uiUrl;
    };

    /** With the web view helper shipped next to the plug-in binary. */
    explicit WebEditor (FxProcessor& processor);
    /** With any transport (tests use a fake one). */
    WebEditor (FxProcessor& processor, std::unique_ptr<web::Transport> transport);
    ~WebEditor() override;

    /** Fixes the window's aspect ratio and size limits to a stage of `width` x `height` stage px
        (a height below 1 counts as 1) and keeps the current width. */
    void setStageSize (double width, double height);
    /** Sets the width (clamped to 648..1944) and the height that the stage's aspect gives. */
    void setWindowWidth (int width);

    double getStageAspect() const noexcept { return stageAspect; }
    Browser& getBrowser() noexcept { return *browser; }
    /** Where the page's log lines go: ~/Library/Logs/<processor name>/ui.log. */
    const juce::File& getLogFile() const noexcept { return logFile; }

    void resized() override;

private:
    void timerCallback() override;
    web::Options buildOptions();

    FxProcessor& fxProcessor;
    std::vector<std::unique_ptr<web::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<web::WebToggleButtonRelay>> toggleRelays;
    std::vector<std::unique_ptr<web::WebComboBoxRelay>> comboRelays;
    std::vector<std::unique_ptr<web::WebSliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<web::WebToggleButtonParameterAttachment>> toggleAttachments;
    std::vector<std::unique_ptr<web::WebComboBoxParameterAttachment>> comboAttachments;
    std::unique_ptr<Browser> browser;
    juce::String uiUrl;
    double stageAspect = initialStageWidth / initialStageHeight;
    juce::File logFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebEditor)
};
} // namespace vesk
