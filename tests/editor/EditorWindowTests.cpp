/*
 * Builds the web editor on a fake transport through the editor fixture and checks its window: the
 * opening size and resize limits, how stage shapes and width requests reshape it, which addresses
 * the page may navigate to with and without a development address in VESK_UI_URL, the short
 * message shown when the web view helper is missing or fails, the backdrop colour shown before the
 * page paints, and that only a development page gets the web view's developer tools.
 */
#include "EditorFixture.h"

#include "vesk/web/HelperTransport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct Limits
{
    int minW, maxW, minH, maxH;
};

Limits limitsOf (vesk::WebEditor& e)
{
    // The editor is expected to have a constrainer here; the helper reads it without a null check.
    auto* c = e.getConstrainer();
    return { c->getMinimumWidth(), c->getMaximumWidth(), c->getMinimumHeight(), c->getMaximumHeight() };
}
} // namespace

TEST (WebEditorWindow, OpensAt864By768FromTheDesignStage)
{
    EditorFixture f;
    EXPECT_EQ (f.editor->getWidth(), 864);
    EXPECT_EQ (f.editor->getHeight(), 768);
    const auto l = limitsOf (*f.editor);
    // The widths run from 0.75 to 2.25 times 864; heights follow through the stage aspect 1363 /
    // 1212 used later, so 1944 / 1.1246 = 1728.6 rounds to 1729.
    EXPECT_EQ (l.minW, 648);
    EXPECT_EQ (l.maxW, 1944);
    EXPECT_EQ (l.minH, 576);
    EXPECT_EQ (l.maxH, 1729);
    EXPECT_TRUE (f.editor->isResizable());
    EXPECT_EQ (f.editor->getBrowser().getBounds(), f.editor->getLocalBounds());
    ASSERT_EQ (f.shared.loads.size(), 1);
    // The fake transport records every load, so exactly one load means the editor chose its page
    // once at construction.
    EXPECT_EQ (f.shared.loads[0], "juce://juce.backend/") << "with no development address the embedded page loads";
}

TEST (WebEditorWindow, StageSizeAndWidthRequestsReshapeTheWindow)
{
    EditorFixture f;
    // A 1000 by 500 stage has aspect 2, so the kept width 864 gives 432 and the limits become 648
    // / 2 = 324 and 1944 / 2 = 972.
    f.editor->setStageSize (1000, 500);
    EXPECT_EQ (f.editor->getWidth(), 864) << "the width is kept";
    EXPECT_EQ (f.editor->getHeight(), 432);
    auto l = limitsOf (*f.editor);
    EXPECT_EQ (l.minH, 324);
    EXPECT_EQ (l.maxH, 972);
    EXPECT_EQ (f.editor->getConstrainer()->getFixedAspectRatio(), 2.0);

    // Requests are clamped to the 648 to 1944 width range and the height is the width halved and
    // rounded.
    const std::pair<int, int> widths[] = { { 2000, 1944 }, { 100, 648 }, { 1000, 1000 }, { 649, 649 } };
    for (const auto& [asked, got] : widths)
    {
        f.editor->setWindowWidth (asked);
        EXPECT_EQ (f.editor->getWidth(), got) << asked;
        EXPECT_EQ (f.editor->getHeight(), (int) std::nearbyint (got / 2.0)) << asked;
    }

    f.editor->setStageSize (500, 0);
    // 500 / 1 = 500 is far beyond the bound, so the aspect lands on the 4.0 cap.
    EXPECT_EQ (f.editor->getStageAspect(), 4.0) << "a stage height of 0 counts as 1 (and the shape is bounded)";

    f.editor->setWindowWidth (864);
    // This restores the design stage: 864 / 1.1246 = 768.3 rounds back to 768.
    f.editor->setStageSize (1363, 1212);
    EXPECT_EQ (f.editor->getHeight(), 768);
    f.editor->setWindowWidth (865);
    EXPECT_EQ (f.editor->getHeight(), 769) << "865 / 1.1246 = 769.2";
}

TEST (WebEditorWindow, ImpossibleStageShapesChangeNothing)
{
    EditorFixture f;
    // A zero, negative, not-a-number or infinite width each leaves the window at its opening size.
    for (auto [w, h] : { std::pair { 0.0, 100.0 }, { -5.0, 10.0 }, { std::nan (""), 10.0 }, { HUGE_VAL, 1.0 } })
    {
        f.editor->setStageSize (w, h);
        EXPECT_EQ (f.editor->getWidth(), 864);
        EXPECT_EQ (f.editor->getHeight(), 768);
    }
    // A 1 by 100000 stage is only capped, not refused, so the test checks that the maximum height
    // stays bounded.
    f.editor->setStageSize (1, 100000);
    EXPECT_LE (limitsOf (*f.editor).maxH, 8000) << "an absurd shape is bounded, not a 100000 px window";
}

TEST (WebEditorWindow, NavigationStaysWithinTheEmbeddedFilesOrTheDevelopmentAddress)
{
    // The fifth address starts with the development address but names another host, so a prefix
    // match alone would wrongly allow it.
    const char* urls[] = { "juce://juce.backend/", "juce://juce.backend/vesk/vesk.js", "http://127.0.0.1:5173/",
                           "http://127.0.0.1:5173/src/x.js", "http://127.0.0.1:5173.evil.example/", "https://example.com/" };
    {
        EditorFixture f;
        juce::Array<bool> allowed;
        for (auto* u : urls)
            allowed.add (f.editor->getBrowser().pageAboutToLoad (u));
        EXPECT_EQ (allowed, (juce::Array<bool> { true, true, false, false, false, false }));
    }
    {
        // The variable must be set before the editor is built, since the page address is chosen
        // then, and is cleared right after so later fixtures load the embedded page.
        setenv ("VESK_UI_URL", "http://127.0.0.1:5173", 1);
        EditorFixture f;
        unsetenv ("VESK_UI_URL");
        ASSERT_EQ (f.shared.loads.size(), 1);
        EXPECT_EQ (f.shared.loads[0], "http://127.0.0.1:5173");
        juce::Array<bool> allowed;
        for (auto* u : urls)
            allowed.add (f.editor->getBrowser().pageAboutToLoad (u));
        EXPECT_EQ (allowed, (juce::Array<bool> { true, true, true, true, false, false }));

        // The transport's navigation questions are answered by the same rule.
        f.shared.listener->navigationRequested (11, "http://127.0.0.1:5173.evil.example/");
        f.shared.listener->navigationRequested (12, "http://127.0.0.1:5173/other.html");
        // Each question is answered with its request id; the look-alike host is refused and
        // another page on the development address allowed.
        ASSERT_EQ (f.shared.decisions.size(), 2u);
        EXPECT_FALSE (f.shared.decisions[0].second);
        EXPECT_TRUE (f.shared.decisions[1].second);
    }
}

TEST (WebEditorWindow, AMissingOrFailingHelperShowsAShortMessage)
{
    auto processor = makePlugin();
    const auto helperLocation = vesk::web::HelperTransport::locateHelper();
    // The located helper is only checked by name; the cases below pass their own helper paths.
    EXPECT_EQ (helperLocation.getFileName(), "vesk-webview");

    struct Case
    {
        juce::File helper;
        const char* expected;
    };
    const Case cases[] = {
        { juce::File ("/nonexistent/vesk-webview"), "helper program is missing" },
        { juce::File ("/bin/false"), "WebKitGTK" }, // starts, then ends without a window
    };
    for (const auto& c : cases)
    {
        auto transport = std::make_unique<vesk::web::HelperTransport> (c.helper);
        auto* raw = transport.get();
        vesk::WebEditor editor (*processor, std::move (transport));
        const auto start = juce::Time::getMillisecondCounter();
        // Waits up to five seconds, pumping messages, for the helper's failure to reach the
        // browser component.
        while (editor.getBrowser().getProblem().isEmpty() && juce::Time::getMillisecondCounter() - start < 5000)
            EditorFixture::pump (10);
        EXPECT_TRUE (editor.getBrowser().getProblem().contains (c.expected)) << editor.getBrowser().getProblem();
        // A process id of 0 means the exited helper was collected, not left running.
        EXPECT_EQ (raw->getHelperProcessId(), 0) << "the failed helper was reaped";

        // The editor keeps working without its page.
        editor.setWindowWidth (1000);
        // Resizing still works and follows the constrainer although no page ever loaded.
        EXPECT_EQ (editor.getWidth(), 1000);
    }
}

TEST (WebEditorWindow, ShowsThePageBackdropUntilThePagePaints)
{
    // The page's backdrop as its style sheet declares it: "--bg: rgb(r, g, b);".
    const auto declared = juce::File (ORLUNE_WEB_DIR).getChildFile ("style.css").loadFileAsString()
                              .fromFirstOccurrenceOf ("--bg:", false, false).upToFirstOccurrenceOf (";", false, false).trim();
    juce::StringArray rgb;
    // The three comma-separated numbers between "rgb(" and ")" are split out and trimmed below.
    rgb.addTokens (declared.fromFirstOccurrenceOf ("rgb(", false, false).upToFirstOccurrenceOf (")", false, false), ",", {});
    ASSERT_EQ (rgb.size(), 3) << "style.css's --bg: " << declared;
    const juce::Colour backdrop ((juce::uint8) rgb[0].trim().getIntValue(), (juce::uint8) rgb[1].trim().getIntValue(),
                                 (juce::uint8) rgb[2].trim().getIntValue());

    EditorFixture f;
    // The processor's backdrop must match the style sheet, so a change to --bg in one place fails
    // here.
    EXPECT_EQ (f.processor->getEditorBackdrop(), backdrop) << "the page's --bg is " << declared;
    ASSERT_TRUE (f.shared.view.has_value());
    EXPECT_EQ (f.shared.view->background, backdrop) << "the web view's own background, behind the page";

    // Before the web view's window arrives, the editor itself shows the backdrop (all but the
    // resize handle in the bottom right corner).
    const auto snapshot = f.editor->createComponentSnapshot (f.editor->getLocalBounds(), true, 1.0f);
    // Corners, centre and edge points are sampled, stopping short of the bottom-right corner where
    // the resize handle is drawn.
    for (auto [x, y] : { std::pair { 0, 0 }, { 863, 0 }, { 432, 384 }, { 0, 767 }, { 840, 767 }, { 863, 740 } })
        EXPECT_EQ (snapshot.getPixelAt (x, y), backdrop) << x << ", " << y;
}

TEST (WebEditorWindow, OnlyADevelopmentPageGetsTheWebViewsMenuAndTools)
{
    {
        EditorFixture f;
        ASSERT_TRUE (f.shared.view.has_value());
        // The embedded page gets no developer tools.
        EXPECT_FALSE (f.shared.view->developerTools) << "the embedded face: no menu, inspector or browser keys";
    }
    {
        setenv ("VESK_UI_URL", "http://127.0.0.1:5173", 1);
        EditorFixture f;
        unsetenv ("VESK_UI_URL");
        ASSERT_TRUE (f.shared.view.has_value());
        EXPECT_TRUE (f.shared.view->developerTools);
        // The development page gets the tools but keeps the backdrop of the embedded page.
        EXPECT_EQ (f.shared.view->background, f.processor->getEditorBackdrop()) << "a development page opens on the same backdrop";
    }
}
