/*
 * Turns frames into length-prefixed byte strings and back. `encode` writes one whole frame at a
 * time, and `Decoder` takes bytes in any split: `feed` appends to `buffer`, and `next` parses the
 * frame at `readPos`, moving `readPos` past it only once the frame is complete and valid. Any
 * structural error sets `broken`, which makes every later `feed` and `next` do nothing.
 */
#include "FrameCodec.h"

namespace vesk::web::frame
{
namespace
{
// Least significant byte first: 0x01020304 goes out as 04 03 02 01.
void putU32 (std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<char> ((v >> (8 * i)) & 0xffu));
}

std::uint32_t getU32 (const char* p)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t> (static_cast<unsigned char> (p[i])) << (8 * i);
    return v;
}

bool isKnownKind (std::uint8_t k)
{
    return (k >= 1 && k <= 5) || (k >= 20 && k <= 25);
}
} // namespace

const std::string& Frame::field (std::size_t index) const
{
    static const std::string none;
    return index < fields.size() ? fields[index] : none;
}

std::string encode (const Frame& frame)
{
    // Counts the kind byte, id and field count. For one field "ab" that is 9 + 4 + 2 = 15, so the
    // output is 4 + 15 = 19 bytes.
    std::size_t size = 1 + 4 + 4;
    for (const auto& f : frame.fields)
        size += 4 + f.size();

    std::string out;
    out.reserve (4 + size);
    putU32 (out, static_cast<std::uint32_t> (size));
    out.push_back (static_cast<char> (frame.kind));
    putU32 (out, frame.id);
    putU32 (out, static_cast<std::uint32_t> (frame.fields.size()));
    for (const auto& f : frame.fields)
    {
        putU32 (out, static_cast<std::uint32_t> (f.size()));
        out.append (f);
    }
    return out;
}

void Decoder::feed (const char* data, std::size_t size)
{
    if (broken)
        return;
    // Consumed bytes are dropped only when all are consumed or once more than 1 MiB has piled up.
    // This bounds the buffer without copying on every call.
    if (readPos > 0 && readPos == buffer.size())
    {
        buffer.clear();
        readPos = 0;
    }
    else if (readPos > (1u << 20))
    {
        buffer.erase (0, readPos);
        readPos = 0;
    }
    buffer.append (data, size);
}

std::optional<Frame> Decoder::next()
{
    if (broken)
        return std::nullopt;

    const auto available = buffer.size() - readPos;
    if (available < 4)
        return std::nullopt;

    const char* p = buffer.data() + readPos;
    const auto size = static_cast<std::size_t> (getU32 (p));
    // 9 is a body with no fields. Checking the stated size before waiting for the body means an
    // oversized prefix fails at once instead of being buffered up to its stated length.
    if (size < 9 || size > maxFrameBytes)
    {
        broken = true;
        return std::nullopt;
    }
    // Incomplete frame: `readPos` stays put, so a later call parses it again from the start.
    if (available < 4 + size)
        return std::nullopt;

    const char* body = p + 4;
    const char* end = body + size;
    const auto kind = static_cast<std::uint8_t> (body[0]);
    Frame frame;
    frame.kind = static_cast<Kind> (kind);
    frame.id = getU32 (body + 1);
    const auto count = getU32 (body + 5);
    const char* q = body + 9;

    // `count` comes off the wire, but each field needs at least 4 bytes inside `end`, so a huge
    // count fails on bounds rather than running past the body.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (end - q < 4)
        {
            broken = true;
            return std::nullopt;
        }
        const auto length = static_cast<std::size_t> (getU32 (q));
        q += 4;
        if (static_cast<std::size_t> (end - q) < length)
        {
            broken = true;
            return std::nullopt;
        }
        frame.fields.emplace_back (q, length);
        q += length;
    }

    // The fields must fill the body exactly, and the kind is checked only after the structure.
    if (q != end || ! isKnownKind (kind))
    {
        broken = true;
        return std::nullopt;
    }

    readPos += 4 + size;
    return frame;
}
} // namespace vesk::web::frame
