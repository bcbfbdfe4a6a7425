// The panel's parameter edits on their way to the host.
#include "format/PanelEdits.h"

// One flag per thread, so a host's change on one thread does not silence a panel edit made
// meanwhile on another.
thread_local bool PanelEdits::fromHost = false;

PanelEdits::PanelEdits(size_t slots, std::function<void()> waitingEdits)
    : slotCount(std::min(slots, HostParameters::kMaxSlots)), editsWaiting(std::move(waitingEdits))
{
}

void PanelEdits::add(const Edit& edit)
{
    {
        const std::lock_guard<std::mutex> adding(adders);
        const auto scope = fifo.write(1);
        if (scope.blockSize1 + scope.blockSize2 > 0)
            edits[(size_t)(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = edit;
        else
            lost.store(true);
    }
    // The edit is queued before the flag is raised, and takeAll lowers the flag before it reads,
    // so an edit added during a take is announced again.
    if (editsWaiting && !waiting.exchange(true))
        editsWaiting();
}

void PanelEdits::valueChanged(size_t slot, double plainValue)
{
    if (!fromHost && slot < slotCount)
        add({Kind::value, (uint32_t)slot, plainValue});
}

void PanelEdits::gestureBegan(size_t slot)
{
    if (slot >= slotCount)
        return;
    // Marked before queueing: if the queue is full, the next takeAll learns of the gesture from
    // this mask.
    gesturesHeld.fetch_or(1u << slot);
    add({Kind::gestureBegin, (uint32_t)slot, 0.0});
}

void PanelEdits::gestureEnded(size_t slot)
{
    if (slot >= slotCount)
        return;
    gesturesHeld.fetch_and(~(1u << slot));
    add({Kind::gestureEnd, (uint32_t)slot, 0.0});
}
