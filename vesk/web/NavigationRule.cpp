/*
 * Decides whether a URL stays inside a base URL by parsing both into scheme, host, port and path
 * and comparing the parts, not the text. Parsing rejects anything ambiguous outright, so a
 * rejected URL is never within any base.
 */
#include "NavigationRule.h"

#include <optional>

namespace vesk::web
{
namespace
{
struct ParsedUrl
{
    juce::String scheme, host, port, path;
};

int defaultPort (const juce::String& scheme)
{
    // Other schemes get -1, so their port stays empty unless the URL names one.
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    return -1;
}

bool hasDotSegment (const juce::String& path)
{
    const auto lower = path.toLowerCase();
    juce::StringArray segments;
    segments.addTokens (lower, "/", {});
    for (const auto& s : segments)
    {
        // The path is already lowercased, so this also catches "%2E"; for example, "%2e%2e"
        // decodes to "..".
        const auto decoded = s.replace ("%2e", ".");
        if (decoded == "." || decoded == "..")
            return true;
    }
    // An encoded slash or backslash anywhere in the path is rejected, even outside a dot segment.
    return lower.contains ("%2f") || lower.contains ("%5c");
}

std::optional<ParsedUrl> parse (const juce::String& text)
{
    // Spaces, control characters, DEL and backslashes anywhere reject the whole URL.
    for (auto c : text)
        if (c < 0x21 || c == 0x7f || c == '\\')
            return std::nullopt;

    const auto colon = text.indexOfChar (':');
    // A missing colon, or one at the start (an empty scheme), is not a URL.
    if (colon <= 0)
        return std::nullopt;

    ParsedUrl url;
    url.scheme = text.substring (0, colon).toLowerCase();
    for (auto c : url.scheme)
        if (! (juce::CharacterFunctions::isLetterOrDigit (c) || c == '+' || c == '-' || c == '.'))
            return std::nullopt;

    auto rest = text.substring (colon + 1);
    // Gives the index of the first "?" or "#", or the length when neither appears, so the query
    // and fragment are never compared.
    const auto end = [] (const juce::String& s)
    {
        auto e = s.length();
        for (auto stop : { '?', '#' })
            if (const auto i = s.indexOfChar (stop); i >= 0)
                e = juce::jmin (e, i);
        return e;
    };

    if (rest.startsWith ("//"))
    {
        rest = rest.substring (2);
        auto authorityEnd = end (rest);
        if (const auto slash = rest.indexOfChar ('/'); slash >= 0)
            authorityEnd = juce::jmin (authorityEnd, slash);
        const auto authority = rest.substring (0, authorityEnd);
        // Any user information before an "@" rejects the URL rather than being stripped.
        if (authority.containsChar ('@'))
            return std::nullopt;

        url.host = authority;
        // The last colon splits off the port unless the authority ends with "]", an IPv6 literal
        // without a port.
        if (const auto portColon = authority.lastIndexOfChar (':'); portColon >= 0 && ! authority.endsWithChar (']'))
        {
            url.host = authority.substring (0, portColon);
            url.port = authority.substring (portColon + 1);
            if (! url.port.containsOnly ("0123456789"))
                return std::nullopt;
            if (url.port.isNotEmpty())
                url.port = juce::String (url.port.getIntValue());
        }
        url.host = url.host.toLowerCase();
        rest = rest.substring (authorityEnd);
    }

    if (url.port.isEmpty() && defaultPort (url.scheme) > 0)
        url.port = juce::String (defaultPort (url.scheme));

    url.path = rest.substring (0, end (rest));
    if (url.path.isEmpty())
        url.path = "/";
    if (hasDotSegment (url.path))
        return std::nullopt;
    return url;
}
} // namespace

bool isWithin (const juce::String& url, const juce::String& base)
{
    const auto u = parse (url);
    const auto b = parse (base);
    // A base with no host is accepted only for the file scheme.
    if (! u || ! b || (b->host.isEmpty() && b->scheme != "file"))
        return false;
    if (u->scheme != b->scheme || u->host != b->host || u->port != b->port)
        return false;
    // A base ending in "/" matches by prefix. Otherwise the path must match exactly or continue
    // after a "/": base "/app" admits "/app/x" but not "/apple".
    if (b->path.endsWithChar ('/'))
        return u->path.startsWith (b->path);
    return u->path == b->path || u->path.startsWith (b->path + "/");
}
} // namespace vesk::web
