/*
 * Sets up a delay line's memory, zeroes slots that a clear left stale, and does the cubic reads
 * that the inline path hands over. Either allocate or place must run before the first write or
 * read, as both set the mask that wraps every index. After a clear, zeroStaleSlots has to run
 * before the reads it covers, since the reads return whatever the memory holds.
 */
#include "engine/DelayLine.h"

#include <algorithm>

namespace vl
{

void DelayLine::allocate(int n)
{
    const int size = slotsFor(n);
    ownMemory.assign(static_cast<size_t>(size), 0.0f);
    buffer = {ownMemory.data(), ownMemory.size()};
    mask = size - 1;
    writePos = 0;
    unwritten = 0;
}

void DelayLine::place(float* memory, int n) noexcept
{
    std::vector<float>().swap(ownMemory);
    const int size = slotsFor(n);
    buffer = {memory, static_cast<size_t>(size)};
    mask = size - 1;
    writePos = 0;
    unwritten = 0;
}

void DelayLine::zeroStaleSlots(int first, int count) noexcept
{
    // In steps after writePos, the stale slots are 0 .. unwritten - 1 and the asked ones `from` .. `from` +
    // count - 1, which may run past the end of the memory into its start.
    const int size = mask + 1;
    const int from = (first - writePos) & mask;
    const int to = from + std::min(count, size);
    const auto zero = [&](int a, int b)
    {
        if (a >= b)
            return;
        const int start = (writePos + a) & mask;
        const int firstRun = std::min(b - a, size - start);
        std::fill(buffer.begin() + start, buffer.begin() + start + firstRun, 0.0f);
        std::fill(buffer.begin(), buffer.begin() + (b - a - firstRun), 0.0f);
    };
    // With size 8, writePos 6, unwritten 3, first 5 and count 4, `from` is 7 and `to` 11: this
    // call finds nothing, and the wrapped one zeroes slots 6, 7 and 0.
    zero(from, std::min(to, unwritten));
    if (to > size)
        zero(0, std::min(to - size, unwritten));
}

float DelayLine::readCubicEdge(int position, float d) const noexcept
{
    const int i = static_cast<int>(d);
    const float f = d - static_cast<float>(i);
    // Distances are held at 1 or more, because distance 0 is the slot at `position`, not yet
    // written: i = 0 reads 2, 1, 1, 1 and i = 1 reads 3, 2, 1, 1.
    const float points[4] = {tapAt(position, i + 2), tapAt(position, i + 1), tapAt(position, i > 1 ? i : 1),
                             tapAt(position, (i > 2 ? i : 2) - 1)};
    return hermite(points, f);
}

} // namespace vl
