#include "vesk/web/NavigationRule.h"

#include <gtest/gtest.h>

using vesk::web::isWithin;

TEST (NavigationRule, SchemeHostPortAndPathBoundaryDecide)
{
    struct Case
    {
        const char* url;
        const char* base;
        bool within;
    };
    const Case cases[] = {
        { "juce://juce.backend/", "juce://juce.backend/", true },
        { "juce://juce.backend/index.html?v=1#top", "juce://juce.backend/", true },
        { "juce://juce.backend", "juce://juce.backend/", true },
        { "JUCE://JUCE.BACKEND/vesk/vesk.js", "juce://juce.backend/", true },
        { "juce://juce.backend.evil.example/", "juce://juce.backend/", false },
        { "juce://juce.backendx/", "juce://juce.backend/", false },
        { "https://juce.backend/", "juce://juce.backend/", false },
        { "http://127.0.0.1:5173/", "http://127.0.0.1:5173", true },
        { "http://127.0.0.1:5173", "http://127.0.0.1:5173", true },
        { "http://127.0.0.1:5173/src/main.js", "http://127.0.0.1:5173", true },
        // Mended: a text prefix is not the same site.
        { "http://127.0.0.1:5173.evil.example/", "http://127.0.0.1:5173", false },
        { "http://127.0.0.1:51730/", "http://127.0.0.1:5173", false },
        { "http://127.0.0.1:5173@evil.example/", "http://127.0.0.1:5173", false },
        { "http://evil.example/?http://127.0.0.1:5173", "http://127.0.0.1:5173", false },
        { "https://127.0.0.1:5173/", "http://127.0.0.1:5173", false },
        { "http://127.0.0.2:5173/", "http://127.0.0.1:5173", false },
        // Default ports are the same port.
        { "http://localhost/", "http://localhost:80/", true },
        { "https://localhost:443/x", "https://localhost/", true },
        { "http://localhost:8080/", "http://localhost/", false },
        // Paths: a prefix only on a "/" boundary; dot segments never pass.
        { "http://h/app", "http://h/app", true },
        { "http://h/app/page.html", "http://h/app", true },
        { "http://h/application", "http://h/app", false },
        { "http://h/appx/evil.html", "http://h/app/", false },
        { "http://h/app/../evil.html", "http://h/app/", false },
        { "http://h/app/%2e%2e/evil.html", "http://h/app/", false },
        { "http://h/app/%2E%2E/evil.html", "http://h/app/", false },
        { "http://h/app/..%2fevil.html", "http://h/app/", false },
        { "http://h\\@evil.example/app/", "http://h/app/", false },
        { "http://h/app/\nx", "http://h/app/", false },
        // Not URLs, or no base at all.
        { "", "juce://juce.backend/", false },
        { "about:blank", "juce://juce.backend/", false },
        { "javascript:alert(1)", "juce://juce.backend/", false },
        { "juce://juce.backend/", "", false },
        { "file:///tmp/page/index.html", "file:///tmp/page/", true },
        { "file:///tmp/pagex/index.html", "file:///tmp/page/", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isWithin (c.url, c.base), c.within) << c.url << " within " << c.base;
}
