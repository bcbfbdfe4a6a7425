#include "ExternalXml.h"

#include <cstring>

namespace externalxml
{
bool isSafeToParse(const char* text, std::size_t length)
{
    const char* p = text;
    const char* const end = text + length;
    auto startsWith = [&](const char* at, const char* prefix)
    {
        const auto n = std::strlen(prefix);
        return (std::size_t)(end - at) >= n && std::memcmp(at, prefix, n) == 0;
    };
    auto skipPast = [&](const char* terminator)
    {
        const auto n = std::strlen(terminator);
        for (; p < end; ++p)
            if ((std::size_t)(end - p) >= n && std::memcmp(p, terminator, n) == 0)
            {
                p += n;
                return;
            }
    };

    int depth = 0;
    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        if (startsWith(p, "<!--"))
            skipPast("-->");
        else if (startsWith(p, "<![CDATA["))
            skipPast("]]>");
        else if (startsWith(p, "<!"))
            return false; // DOCTYPE, ENTITY and their kind
        else if (startsWith(p, "<?"))
            skipPast("?>");
        else if (startsWith(p, "</"))
        {
            --depth;
            skipPast(">");
        }
        else
        {
            // An opening tag: attribute values may hold '>' and "/>", so quotes are followed.
            ++p;
            bool selfClosing = false;
            char quote = 0;
            for (; p < end; ++p)
            {
                if (quote != 0)
                {
                    if (*p == quote)
                        quote = 0;
                }
                else if (*p == '"' || *p == '\'')
                    quote = *p;
                else if (*p == '>')
                {
                    selfClosing = p[-1] == '/';
                    ++p;
                    break;
                }
            }
            if (!selfClosing && ++depth > kMaxNesting)
                return false;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parse(const char* text, std::size_t length)
{
    if (const void* nul = std::memchr(text, 0, length))
        length = (std::size_t)(static_cast<const char*>(nul) - text);
    if (!isSafeToParse(text, length))
        return nullptr;
    // Parsed from text, so the parser has no file to resolve anything against.
    return juce::parseXML(juce::String::fromUTF8(text, (int)length));
}

} // namespace externalxml
