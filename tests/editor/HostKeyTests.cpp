// Keys the page hands back: what a "__vesk__key" message may hold, the bridge passing each good one
// on once, and the key events the host's window gets from them on X11 and Windows.
#include "FakeTransport.h"

#include "vesk/web/PageBridge.h"
#include "vesk/web/PageKey.h"
#include "vesk/web/WindowsKeys.h"
#include "vesk/web/X11KeyCodes.h"

#include <gtest/gtest.h>

using namespace vesk::web;

namespace
{
// X's modifier masks (X11/X.h, whose macros clash with the test framework's names).
constexpr unsigned int ShiftMask = 1, LockMask = 2, ControlMask = 4, Mod1Mask = 8, Mod2Mask = 16, Mod4Mask = 64, Mod5Mask = 128;

juce::var parse (const juce::String& json)
{
    return juce::JSON::parse (json);
}

// Fails the current test when readPageKey refuses the text, but still returns a default PageKey so
// the caller's own expectations can run.
PageKey keyOf (const juce::String& json)
{
    const auto key = readPageKey (parse (json));
    EXPECT_TRUE (key.has_value()) << json;
    return key.value_or (PageKey {});
}

/** A bridge over a fake transport that records the keys it passes on. */
struct KeyBridge
{
    // Members are built in declaration order, and each one is built from the member before it, so
    // this order must not change.
    FakeTransport::Shared shared;
    FakeTransport transport { shared };
    PageBridge bridge { Options(), transport };
    std::vector<PageKey> keys;

    KeyBridge()
    {
        // Captures this, so a KeyBridge must stay in place while the bridge can call back.
        bridge.onUnusedKey = [this] (const PageKey& k) { keys.push_back (k); };
    }

    void post (const juce::String& payloadJson)
    {
        // Wraps the payload in the event message the page posts, so only the payload varies
        // between cases.
        const auto message = R"({"eventId":"__vesk__key","payload":)" + payloadJson + "}";
        bridge.handlePageMessage (message.toStdString());
    }
};
} // namespace

TEST (PageKeys, ReadsTheKeyThePageDescribes)
{
    const auto key = keyOf (R"({"type":"keydown","key":"S","code":"KeyS","keyCode":83,"repeat":false,"shift":true,
                               "ctrl":true,"alt":false,"meta":false,"altGraph":false,"caps":false,"num":true})");
    EXPECT_TRUE (key.down);
    EXPECT_FALSE (key.repeat);
    EXPECT_EQ (key.key, "S");
    EXPECT_EQ (key.code, "KeyS");
    EXPECT_EQ (key.keyCode, 83);
    EXPECT_TRUE (key.shift && key.ctrl && key.num);
    EXPECT_FALSE (key.alt || key.meta || key.altGraph || key.caps);

    const auto release = keyOf (R"({"type":"keyup","code":"Space","repeat":true})");
    EXPECT_FALSE (release.down);
    // The repeat flag sent with a keyup is dropped.
    EXPECT_FALSE (release.repeat) << "a release is never a repeat";
    EXPECT_EQ (keyOf (R"({"type":"keydown","keyCode":32})").keyCode, 32) << "a key code alone names the key";
}

TEST (PageKeys, RefusesAnythingButAKeyFromThePage)
{
    // One character more than a name may have: 33 characters are refused both as a code and as a
    // key.
    const auto longName = juce::String::repeatedString ("K", 33);
    for (const auto& json : std::vector<juce::String> {
             R"("keydown")", R"([{"type":"keydown","code":"KeyS"}])", R"(null)", R"({})",
             R"({"type":"keydown"})",                                        // no key at all
             R"({"type":"keydown","key":"","code":"","keyCode":0})",         // an empty key
             R"({"type":"keypress","code":"KeyS"})", R"({"type":1,"code":"KeyS"})",
             R"({"type":"keydown","code":"KeyS","extra":1})",               // unknown field
             R"({"type":"keydown","code":"Key S"})", R"({"type":"keydown","code":"Key\u0000"})",
             R"({"type":"keydown","code":")" + longName + R"("})",
             R"({"type":"keydown","code":"KeyS","key":")" + longName + R"("})",
             R"({"type":"keydown","code":"KeyS","key":7})",
             R"({"type":"keydown","keyCode":256})", R"({"type":"keydown","keyCode":-1})",
             R"({"type":"keydown","keyCode":32.5})", R"({"type":"keydown","keyCode":"32"})",
             R"({"type":"keydown","code":"KeyS","ctrl":1})", R"({"type":"keydown","code":"KeyS","shift":"true"})" })
        EXPECT_FALSE (readPageKey (parse (json)).has_value()) << json;
}

TEST (PageKeys, TheBridgePassesEachGoodKeyOnOnceAndDropsTheRest)
{
    KeyBridge b;
    // Only the first and last of these six messages are good keys. The others have an unknown
    // field, no key, a bare string instead of an object, or no payload at all, and each of those
    // is dropped silently.
    b.post (R"({"type":"keydown","code":"Space","keyCode":32})");
    b.post (R"({"type":"keydown","code":"Space","bogus":true})");
    b.post (R"({"type":"keyup"})");
    b.post (R"("Space")");
    b.bridge.handlePageMessage (R"({"eventId":"__vesk__key"})");
    b.post (R"({"type":"keyup","code":"Space","keyCode":32})");
    ASSERT_EQ (b.keys.size(), 2u);
    EXPECT_TRUE (b.keys[0].down);
    EXPECT_FALSE (b.keys[1].down);
    EXPECT_TRUE (b.shared.scripts.isEmpty()) << "nothing goes back to the page";

    // A burst: every key once, in order.
    b.keys.clear();
    // Even i sends keydown, odd i keyup, for digit (i / 2) % 10 with keyCode 48 plus that digit;
    // for example i = 5 is a keyup of Digit2 with keyCode 50.
    for (int i = 0; i < 1000; ++i)
        b.post (juce::String (R"({"type":")") + (i % 2 == 0 ? "keydown" : "keyup") + R"(","code":"Digit)" + juce::String ((i / 2) % 10)
                + R"(","keyCode":)" + juce::String (48 + (i / 2) % 10) + "}");
    ASSERT_EQ (b.keys.size(), 1000u);
    for (size_t i = 0; i < b.keys.size(); ++i)
        ASSERT_TRUE (b.keys[i].down == (i % 2 == 0) && b.keys[i].keyCode == 48 + (int) (i / 2) % 10) << i;

    // Without a receiver the keys go nowhere.
    b.bridge.onUnusedKey = nullptr;
    // With onUnusedKey cleared, a good key is accepted without being recorded, and the count stays
    // at 1000.
    b.post (R"({"type":"keydown","code":"Space","keyCode":32})");
    EXPECT_EQ (b.keys.size(), 1000u);
}

TEST (PageKeys, X11KeycodesAreTheKeyboardsOwn)
{
    // The evdev keymap: the kernel's key number + 8.
    const std::pair<const char*, unsigned int> rows[] = {
        { "KeyA", 38 }, { "KeyS", 39 }, { "KeyZ", 52 }, { "Digit1", 10 }, { "Digit0", 19 }, { "Space", 65 },
        { "Enter", 36 }, { "Escape", 9 }, { "F1", 67 }, { "F5", 71 }, { "F10", 76 }, { "F11", 95 }, { "F12", 96 },
        { "F13", 191 }, { "F24", 202 }, { "ControlLeft", 37 }, { "ShiftLeft", 50 }, { "AltLeft", 64 },
        { "MetaLeft", 133 }, { "ArrowLeft", 113 }, { "ArrowUp", 111 }, { "Home", 110 }, { "Delete", 119 },
        { "Numpad7", 79 }, { "NumpadEnter", 104 }, { "IntlBackslash", 94 }, { "MediaPlayPause", 172 },
        { "", 0 }, { "Key", 0 }, { "Keya", 0 }, { "KeyAA", 0 }, { "F0", 0 }, { "F25", 0 }, { "Fn", 0 }, { "Unidentified", 0 },
    };
    for (const auto& [code, keycode] : rows)
        EXPECT_EQ (x11KeyCode (code), keycode) << code;
}

TEST (PageKeys, X11StateIsTheModifiersHeldBeforeTheEvent)
{
    // Each held modifier maps to its X mask: shift to ShiftMask, alt to Mod1Mask, meta to
    // Mod4Mask, caps to LockMask, num to Mod2Mask and altGraph to Mod5Mask.
    EXPECT_EQ (x11KeyState (keyOf (R"({"type":"keydown","code":"KeyS","ctrl":true})")), (unsigned) ControlMask);
    EXPECT_EQ (x11KeyState (keyOf (R"({"type":"keydown","code":"KeyS","shift":true,"alt":true,"meta":true,"caps":true,"num":true})")),
               (unsigned) (ShiftMask | Mod1Mask | Mod4Mask | LockMask | Mod2Mask));
    EXPECT_EQ (x11KeyState (keyOf (R"({"type":"keydown","code":"KeyQ","altGraph":true})")), (unsigned) Mod5Mask);
    // A modifier's own press has no mask yet, its release still has it.
    EXPECT_EQ (x11KeyState (keyOf (R"({"type":"keydown","key":"Control","code":"ControlLeft","ctrl":true})")), 0u);
    EXPECT_EQ (x11KeyState (keyOf (R"({"type":"keyup","key":"Control","code":"ControlLeft","ctrl":false})")), (unsigned) ControlMask);
    // Pressing ShiftRight while ctrl is held leaves out the shift that this press itself sets, and
    // keeps ControlMask.
    EXPECT_EQ (x11KeyState (keyOf (R"({"type":"keydown","key":"Shift","code":"ShiftRight","shift":true,"ctrl":true})")),
               (unsigned) ControlMask);
}

TEST (PageKeys, WindowsMessagesAreTheKeyboardsOwn)
{
    struct Row
    {
        const char* json;
        unsigned int message;
        std::uintptr_t key;
        std::intptr_t lParam; // with scan code 0x1f
    };
    // The messages are WM_KEYDOWN 0x0100, WM_KEYUP 0x0101, WM_SYSKEYDOWN 0x0104 and WM_SYSKEYUP
    // 0x0105. In lParam the low 16 bits hold a repeat count of 1 and bits 16 to 23 hold the scan
    // code. Bit 24 marks an extended key (arrows, NumpadEnter), bit 29 marks Alt held, bit 30 the
    // previous key state, and bit 31 a release. So a Space release is 0xc01f0001, and Alt with
    // Ctrl (AltGr) stays a plain WM_KEYDOWN without bit 29.
    const Row rows[] = {
        { R"({"type":"keydown","code":"Space","keyCode":32})", 0x0100, 32, 0x001f0001 },
        { R"({"type":"keyup","code":"Space","keyCode":32})", 0x0101, 32, (std::intptr_t) 0xc01f0001u },
        { R"({"type":"keydown","code":"Space","keyCode":32,"repeat":true})", 0x0100, 32, 0x401f0001 },
        { R"({"type":"keydown","code":"KeyS","keyCode":83,"ctrl":true})", 0x0100, 83, 0x001f0001 },
        { R"({"type":"keydown","code":"KeyJ","keyCode":74,"alt":true})", 0x0104, 74, 0x201f0001 },
        { R"({"type":"keyup","code":"KeyJ","keyCode":74,"alt":true})", 0x0105, 74, (std::intptr_t) 0xe01f0001u },
        { R"({"type":"keydown","code":"KeyQ","keyCode":81,"alt":true,"ctrl":true})", 0x0100, 81, 0x001f0001 }, // AltGr
        { R"({"type":"keydown","code":"F10","keyCode":121})", 0x0104, 121, 0x001f0001 },
        { R"({"type":"keydown","code":"AltLeft","keyCode":18,"alt":true})", 0x0104, 18, 0x201f0001 },
        { R"({"type":"keydown","code":"ArrowLeft","keyCode":37})", 0x0100, 37, 0x011f0001 },
        { R"({"type":"keydown","code":"NumpadEnter","keyCode":13})", 0x0100, 13, 0x011f0001 },
        { R"({"type":"keydown","code":"Enter","keyCode":13})", 0x0100, 13, 0x001f0001 },
    };
    for (const auto& row : rows)
    {
        // The scan code is passed in separately, so every row has 0x1f in bits 16 to 23.
        const auto m = windowsKeyMessage (keyOf (row.json), 0x1f);
        ASSERT_TRUE (m.has_value()) << row.json;
        EXPECT_EQ (m->message, row.message) << row.json;
        EXPECT_EQ (m->wParam, row.key) << row.json;
        EXPECT_EQ (m->lParam, row.lParam) << row.json;
    }
    // A code without a keyCode has no virtual key to put in wParam, so no message is made.
    EXPECT_FALSE (windowsKeyMessage (keyOf (R"({"type":"keydown","code":"KeyS"})"), 0x1f)) << "no virtual key";
    EXPECT_FALSE (windowsKeyMessage (keyOf (R"({"type":"keydown","keyCode":255})"), 0)) << "outside 1..254";
}
