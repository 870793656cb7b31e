/*
 * Tests frame::Decoder against frame::encode. Frames must come back whole however their bytes are
 * split. A frame the decoder rejects must leave it failed, so that it yields nothing more.
 */
#include "vesk/web/FrameCodec.h"

#include <gtest/gtest.h>

using namespace vesk::web;

TEST (FrameCodec, FramesSurviveArrivingOneByteAtATime)
{
    // A zero byte and a 0xff byte in a field check that fields are carried as raw bytes of a given
    // length, not as terminated text.
    const frame::Frame sent { frame::Kind::resource, 7, { "200", "image/png", std::string ("\0\x01\xff", 3) } };
    const auto bytes = frame::encode (sent) + frame::encode ({ frame::Kind::load, 0, { "juce://juce.backend/" } });

    frame::Decoder decoder;
    std::vector<frame::Frame> received;
    // Each byte is fed on its own and next() is drained after every feed, so the decoder must hold
    // partial frames across calls.
    for (char c : bytes)
    {
        decoder.feed (&c, 1);
        while (auto f = decoder.next())
            received.push_back (*f);
    }
    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (received[0].kind, frame::Kind::resource);
    EXPECT_EQ (received[0].id, 7u);
    EXPECT_EQ (received[0].fields, sent.fields);
    EXPECT_EQ (received[1].field (0), "juce://juce.backend/");
    EXPECT_EQ (received[1].field (5), "") << "a missing field reads as empty";
    EXPECT_FALSE (decoder.failed());
}

TEST (FrameCodec, OversizedOrMalformedFramesBreakTheStream)
{
    // Writes the four bytes of the size exactly as the uint32 is laid out in memory.
    auto header = [] (std::uint32_t size) { return std::string (reinterpret_cast<const char*> (&size), 4); };
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        { "bigger than the limit", header ((std::uint32_t) frame::maxFrameBytes + 1) },
        { "too small for its header", header (3) + "abc" },
        { "a field running past the end", header (13) + std::string ("\x15\0\0\0\0\x01\0\0\0\xff\0\0\0", 13) },
        { "an unknown kind", header (9) + std::string ("\x63\0\0\0\0\0\0\0\0", 9) },
    };
    for (const auto& c : cases)
    {
        frame::Decoder decoder;
        decoder.feed (c.bytes.data(), c.bytes.size());
        EXPECT_FALSE (decoder.next().has_value()) << c.what;
        EXPECT_TRUE (decoder.failed()) << c.what;
        // Even a well-formed frame fed after the failure must yield nothing.
        const auto good = frame::encode ({ frame::Kind::message, 0, { "{}" } });
        decoder.feed (good.data(), good.size());
        EXPECT_FALSE (decoder.next().has_value()) << c.what << ": nothing after a broken frame is trusted";
    }
}
