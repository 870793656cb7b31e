#include "vesk/BoundedJson.h"

namespace vesk
{
namespace
{
/** Whether the brackets outside strings ever nest deeper than `maxJsonDepth`. Strings are skipped as
    JUCE's parser reads them: double or single quotes, a backslash escaping the next character. */
bool nestsTooDeep (const juce::String& text)
{
    int depth = 0;
    juce::juce_wchar quote = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                p.getAndAdvance();
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonDepth)
                return true;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }
    return false;
}
} // namespace

juce::var parseBoundedJson (const juce::String& text)
{
    if (nestsTooDeep (text))
        return {};
    return juce::JSON::parse (text);
}
} // namespace vesk
