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

float DelayLine::readCubicEdge(int position, float d) const noexcept
{
    const int i = static_cast<int>(d);
    const float f = d - static_cast<float>(i);
    const float points[4] = {tapAt(position, i + 2), tapAt(position, i + 1), tapAt(position, i > 1 ? i : 1),
                             tapAt(position, (i > 2 ? i : 2) - 1)};
    return hermite(points, f);
}

} // namespace vl
