// The text form of saved states (what LV2 hosts and the standalone app keep) and the size cap on
// state blocks, which every restore path shares.
#include "PluginUnderTest.h"
#include "StateBlocks.h"

#include "vesk/BoundedXml.h"
#include "vesk/StateText.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
/** The text form of a block, as the framework writes it. */
std::string textOf (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding().toStdString();
}

/** A restore must never take long, whatever it is given: far above what one takes (well under a
    second for the largest block read), far below the freezes it guards against. The sanitizers'
    builds run several times slower, and on a loaded machine a further few times: they get more. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto restoreTimeLimit = std::chrono::seconds (60);
#else
constexpr auto restoreTimeLimit = std::chrono::seconds (10);
#endif
} // namespace

TEST (StateText, DecodesWhatTheFrameworkWritesAndRefusesEveryOtherForm)
{
    auto p = makePlugin();
    const auto saved = saveState (*p);
    const auto good = textOf (saved);
    const auto characters = good.substr (good.find ('.') + 1);
    auto withForeignCharacter = good;
    withForeignCharacter[withForeignCharacter.size() / 2] = '/';
    const auto overCap = std::to_string (vesk::maxStateBytes + 1) + "."
                         + std::string ((size_t) ((vesk::maxStateBytes + 1) * 8 + 5) / 6, 'A');

    const struct
    {
        const char* what;
        std::string text;
        bool decodes;
    } cases[] = {
        { "what the framework writes", good, true },
        { "with a trailing NUL and newline", good + std::string ("\n\0", 2), true },
        { "a negative size", "-1." + characters, false },
        { "a negative size alone", "-1.VC2!", false },
        { "a signed size", "+" + good, false },
        { "a size larger than the characters", "4096.VC2!VC2!", false },
        { "a size smaller than the characters", "4." + characters, false },
        { "a huge size", "99999999999999999999999." + characters, false },
        { "a size over the cap, with all its characters", overCap, false },
        { "a size of zero", "0.", false },
        { "no size", "." + characters, false },
        { "no dot", "12", false },
        { "empty", "", false },
        { "a character outside the alphabet", withForeignCharacter, false },
        { "a space inside", good.substr (0, 10) + " " + good.substr (11), false },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock block;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ (vesk::decodeStateText (c.text.data(), c.text.size(), block), c.decodes) << c.what;
        EXPECT_LT (std::chrono::steady_clock::now() - start, restoreTimeLimit) << c.what;
        if (c.decodes)
            EXPECT_EQ (block, saved) << c.what;
        else
            EXPECT_TRUE (block.isEmpty()) << c.what;
    }
    juce::MemoryBlock block;
    EXPECT_FALSE (vesk::decodeStateText (nullptr, 0, block));

    // The largest block read at all still decodes, to the byte.
    juce::MemoryBlock atCap ((size_t) vesk::maxStateBytes, true);
    static_cast<char*> (atCap.getData())[atCap.getSize() - 1] = 'x';
    const auto atCapText = textOf (atCap);
    EXPECT_TRUE (vesk::decodeStateText (atCapText.data(), atCapText.size(), block));
    EXPECT_EQ (block, atCap);
}

TEST (StateText, BlocksOverTheCapAreRefusedAndThoseUnderItRestoreQuickly)
{
    // The XML parser walks a whole value after each character reference it reads, so a long value
    // of references costs the square of its length: 2 MB of them froze a restore for seconds.
    auto p = makePlugin();
    p->state.getParameter ("mix")->setValueNotifyingHost (0.8f);
    const auto stateAround = [] (size_t references) {
        return "<STATE ui=\"" + repeated ("&amp;", references) + "\"><PARAM id=\"mix\" value=\"0.2\"/></STATE>";
    };
    const auto overCap = rawBlock (stateAround ((size_t) vesk::maxStateBytes / 5 + 1));
    const auto underCap = rawBlock (stateAround ((size_t) vesk::maxStateBytes / 5 - 100));
    ASSERT_GT (overCap.getSize(), (size_t) vesk::maxStateBytes);
    ASSERT_LE (underCap.getSize(), (size_t) vesk::maxStateBytes);

    const auto serial = p->presetSerial.load();
    auto start = std::chrono::steady_clock::now();
    p->setStateInformation (overCap.getData(), (int) overCap.getSize());
    EXPECT_LT (std::chrono::steady_clock::now() - start, restoreTimeLimit);
    EXPECT_FLOAT_EQ (p->state.getRawParameterValue ("mix")->load(), 0.8f);
    EXPECT_EQ (p->presetSerial.load(), serial);

    start = std::chrono::steady_clock::now();
    p->setStateInformation (underCap.getData(), (int) underCap.getSize());
    EXPECT_LT (std::chrono::steady_clock::now() - start, restoreTimeLimit);
    EXPECT_FLOAT_EQ (p->state.getRawParameterValue ("mix")->load(), 0.2f);
}
