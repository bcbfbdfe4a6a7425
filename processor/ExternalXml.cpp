#include "ExternalXml.h"

#include <cstring>
#include <set>

namespace
{
// Strict: every lead byte is followed by exactly its continuation bytes, all within the text.
bool isUtf8(const char* text, std::size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < length;)
    {
        const unsigned char lead = bytes[i++];
        const int extra = lead < 0x80   ? 0
                          : lead < 0xc2 ? -1
                          : lead < 0xe0 ? 1
                          : lead < 0xf0 ? 2
                          : lead < 0xf5 ? 3
                                        : -1;
        if (extra < 0 || (std::size_t)extra > length - i)
            return false;
        for (int k = 0; k < extra; ++k)
            if ((bytes[i++] & 0xc0) != 0x80)
                return false;
    }
    return true;
}

// XML allows an attribute once per element. The framework's parser keeps every copy, and a later
// copy escapes the checks made on the first: a document repeating one is refused whole.
bool repeatsAnAttribute(const juce::XmlElement& element)
{
    std::set<juce::String> names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (!names.insert(element.getAttributeName(i)).second)
            return true;
    for (const auto* child : element.getChildIterator())
        if (repeatsAnAttribute(*child))
            return true;
    return false;
}
} // namespace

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

    // The framework's parser trusts its text to be UTF-8: a stray lead byte makes it step over the
    // terminating NUL and read past the end of the buffer.
    if (!isUtf8(text, length))
        return false;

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
        {
            // Inside an element the framework's parser loops for ever on a processing instruction
            // followed by text; ours have none but the declaration before the root.
            if (depth > 0)
                return false;
            skipPast("?>");
        }
        else if (startsWith(p, "</"))
        {
            --depth;
            skipPast(">");
        }
        else
        {
            // An opening tag. The framework writes '<' and '>' in attribute values as entities; a tag
            // holding them raw is not ours, and refusing it keeps this scan and the parser in step
            // about where tags begin and end.
            ++p;
            bool selfClosing = false;
            char quote = 0;
            for (; p < end; ++p)
            {
                if (quote != 0)
                {
                    if (*p == quote)
                        quote = 0;
                    else if (*p == '<' || *p == '>')
                        return false;
                }
                else if (*p == '"' || *p == '\'')
                    quote = *p;
                else if (*p == '<')
                    return false;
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
    auto xml = juce::parseXML(juce::String::fromUTF8(text, (int)length));
    if (xml != nullptr && repeatsAnAttribute(*xml))
        return nullptr;
    return xml;
}

} // namespace externalxml
