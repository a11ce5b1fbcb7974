#include "StateBlobCheck.h"

bool StateBlobCheck::isWithinBounds (const void* data, size_t size) noexcept
{
    if (data == nullptr || size > largestBytes)
        return false;

    const auto* text = static_cast<const char*> (data);
    const auto* const end = text + size;
    int depth = 0;

    // Counts every start tag and every end or empty-element tag. Quoted attribute values are
    // skipped, so that a "/>" inside one cannot hide an opening; anything unusual (a '<' in a
    // comment or CDATA section) can only make the count higher, never lower than the parser's.
    for (const char* p = text; p < end; ++p)
    {
        if (*p != '<')
            continue;

        const char next = p + 1 < end ? p[1] : 0;
        const bool opens = next != '/' && next != '?' && next != '!';

        if (opens && ++depth > deepestNesting)
            return false;

        if (! opens && next == '/' && depth > 0)
            --depth;

        char quote = 0;
        char previous = 0;

        for (++p; p < end; ++p)
        {
            if (quote != 0)
            {
                if (*p == quote)
                    quote = 0;
            }
            else if (*p == '"' || *p == '\'')
            {
                quote = *p;
            }
            else if (*p == '>')
            {
                break;
            }

            previous = *p;
        }

        if (opens && previous == '/' && depth > 0)
            --depth;
    }

    return true;
}
