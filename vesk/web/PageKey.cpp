/*
 * Checks a key event the page handed back and turns it into a PageKey, refusing anything outside a
 * narrow shape. Each field reader treats a missing (void) value as "keep the default" and a value
 * of the wrong type or range as failure. readPageKey chains the readers with && so the first
 * failure stops the rest, and then checks that the key can be named at all.
 */
#include "PageKey.h"

#include <cmath>

namespace vesk::web
{
namespace
{
constexpr int maxKeyTextBytes = 32; // the longest key names ("AudioVolumeDown") with room to spare

// Fails only for a value that is present but not a boolean; a missing flag leaves out at its
// default of false.
bool readFlag (const juce::var& value, bool& out)
{
    if (value.isVoid())
        return true;
    if (! value.isBool())
        return false;
    out = (bool) value;
    return true;
}

bool readText (const juce::var& value, juce::String& out, bool lettersAndDigitsOnly)
{
    if (value.isVoid())
        return true;
    if (! value.isString())
        return false;
    const auto text = value.toString();
    // The limit counts UTF-8 bytes, not characters, so a character outside ASCII uses two or more
    // of the 32.
    if (text.getNumBytesAsUTF8() > (size_t) maxKeyTextBytes)
        return false;
    // Only code asks for this check, so "KeyS" passes and "Key-S" fails; key may hold any short
    // text such as " ".
    if (lettersAndDigitsOnly && ! text.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"))
        return false;
    out = text;
    return true;
}

bool readKeyCode (const juce::var& value, int& out)
{
    if (value.isVoid())
        return true;
    // JSON numbers may arrive as int, int64 or double, so all three are read the same way as a
    // double.
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return false;
    const auto number = (double) value;
    // 65.0 gives 65, while 65.5, -1 and 256 fail; written as a negated range so that NaN, for
    // which both comparisons are false, also fails.
    if (! (number >= 0.0 && number <= 255.0) || number != std::floor (number))
        return false;
    out = (int) number;
    return true;
}
} // namespace

std::optional<PageKey> readPageKey (const juce::var& payload)
{
    auto* object = payload.getDynamicObject();
    // Only a non-array object gets past this point.
    if (object == nullptr || payload.isArray())
        return std::nullopt;

    static const juce::StringArray known { "type", "key", "code", "keyCode", "repeat", "shift",
                                           "ctrl", "alt", "meta", "altGraph", "caps", "num" };
    // Any property outside the list rejects the whole payload; it is not skipped.
    for (const auto& property : object->getProperties())
        if (! known.contains (property.name.toString()))
            return std::nullopt;

    PageKey key;
    const auto type = payload["type"];
    // "type" is the only required field; every other field may be left out.
    if (! type.isString() || (type.toString() != "keydown" && type.toString() != "keyup"))
        return std::nullopt;
    key.down = type.toString() == "keydown";

    const bool ok = readText (payload["key"], key.key, false) && readText (payload["code"], key.code, true)
                    && readKeyCode (payload["keyCode"], key.keyCode) && readFlag (payload["repeat"], key.repeat)
                    && readFlag (payload["shift"], key.shift) && readFlag (payload["ctrl"], key.ctrl)
                    && readFlag (payload["alt"], key.alt) && readFlag (payload["meta"], key.meta)
                    && readFlag (payload["altGraph"], key.altGraph) && readFlag (payload["caps"], key.caps)
                    && readFlag (payload["num"], key.num);
    // A key must be named by a code or a nonzero keyCode, so {"type":"keydown","key":"a"} alone is
    // refused; a keyCode of 0 counts as absent.
    if (! ok || (key.code.isEmpty() && key.keyCode == 0))
        return std::nullopt;
    // A release never counts as repeated, whatever the page sent.
    if (! key.down)
        key.repeat = false;
    return key;
}
} // namespace vesk::web
