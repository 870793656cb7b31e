#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** The frames that pass between the editor and its web view helper over their socket. Shared by
    both sides; plain C++ with no framework so the helper builds without JUCE.

    A frame on the wire: a 32-bit little-endian byte count of what follows, the kind (one byte), a
    32-bit request id, a 32-bit field count, then each field as a 32-bit byte count and its bytes.
    Text fields are UTF-8; a resource body is the one binary field. */
namespace vesk::web::frame
{
enum class Kind : std::uint8_t
{
    // editor -> helper
    setup = 1,      ///< fields: the user script injected at document start, the background ("#rrggbb"),
                    ///< "developer" (menu, inspector) or "release"
    load = 2,       ///< fields: URL
    evaluate = 3,   ///< fields: script
    resource = 4,   ///< id; fields: HTTP status ("200"/"404"), content type, body
    decision = 5,   ///< id; fields: "allow" or "refuse"

    // helper -> editor
    window = 20,          ///< fields: the X window id of the helper's plug, in decimal
    message = 21,         ///< fields: a message the page posted
    resourceRequest = 22, ///< id; fields: the requested URL
    navigation = 23,      ///< id; fields: URL (any frame)
    failure = 24,         ///< fields: a short reason the user can read
    documentCommitted = 25, ///< fields: URL of the new top-level document
};

struct Frame
{
    Kind kind {};
    std::uint32_t id = 0;
    std::vector<std::string> fields;

    /** Field `index`, or empty text when the frame has fewer fields. */
    const std::string& field (std::size_t index) const;
};

/** Largest frame either side accepts: anything bigger breaks the connection. */
constexpr std::size_t maxFrameBytes = 64u << 20;

std::string encode (const Frame& frame);

/** Collects bytes as they arrive and hands out whole frames. After a malformed or oversized frame
    it stays failed: the stream can no longer be trusted. */
class Decoder
{
public:
    void feed (const char* data, std::size_t size);
    std::optional<Frame> next();
    bool failed() const noexcept { return broken; }

private:
    std::string buffer;
    std::size_t readPos = 0;
    bool broken = false;
};
} // namespace vesk::web::frame
