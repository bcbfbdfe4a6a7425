#include "engine/DelayLine.h"

#include <algorithm>

namespace vl
{

void DelayLine::allocate(int n)
{
    const int needed = n + 3;
    int size = 1;
    if (needed >= 1)
    {
        while (size <= needed)
            size *= 2;
    }
    buffer.assign(static_cast<size_t>(size), 0.0f);
    mask = size - 1;
    writePos = 0;
}

void DelayLine::clear() noexcept
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
}

} // namespace vl
