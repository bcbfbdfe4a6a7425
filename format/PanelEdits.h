#pragma once

#include "format/HostParameters.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// The panel's parameter edits on their way to the host, in the order they were made: gesture
// begins, values and gesture ends, by slot (HostParameters' slots, then a format's own). Any thread
// but the audio thread adds them (the message thread, or a host thread holding it off); one thread at
// a time takes them (a CLAP's audio thread in process or main thread in flush, an LV2 UI's idle). The
// taker never waits: the adders share a lock among themselves.
class PanelEdits
{
public:
    enum class Kind : uint8_t
    {
        gestureBegin,
        value,
        gestureEnd
    };

    struct Edit
    {
        Kind kind = Kind::value;
        uint32_t slot = 0;
        double value = 0.0; // plain, for Kind::value
    };

    static constexpr int kCapacity = 1024;

    // editsWaiting runs on the adding thread when an edit is added and none waited before.
    PanelEdits(size_t slotCount, std::function<void()> editsWaiting);

    // While one exists, the changes made on this thread are the host's own: not told back to it.
    class FromHost
    {
    public:
        FromHost() : scope(fromHost, true) {}

    private:
        juce::ScopedValueSetter<bool> scope;
    };
    static bool isFromHost() { return fromHost; }

    void valueChanged(size_t slot, double plainValue);
    void gestureBegan(size_t slot);
    void gestureEnded(size_t slot);

    // Tells tell(kind, slot, value) every queued edit, oldest first, each gesture begun and ended once.
    // Where the queue had no room for some, it then tells every slot's value as plainValue(slot) gives
    // it, with the gestures as they are held, and returns true. No allocation, no lock.
    template <typename Tell, typename PlainValue> bool takeAll(Tell&& tell, PlainValue&& plainValue)
    {
        waiting.store(false);
        const auto scope = fifo.read(fifo.getNumReady());
        scope.forEach(
            [&](int index)
            {
                const auto& edit = edits[(size_t)index];
                if (edit.slot >= slotCount)
                    return;
                const uint32_t bit = 1u << edit.slot;
                const bool told = (gesturesTold & bit) != 0;
                if ((edit.kind == Kind::gestureBegin && told) || (edit.kind == Kind::gestureEnd && !told))
                    return;
                if (edit.kind != Kind::value)
                    gesturesTold ^= bit;
                tell(edit.kind, (size_t)edit.slot, edit.value);
            });
        if (!lost.exchange(false))
            return false;

        const uint32_t held = gesturesHeld.load();
        for (size_t slot = 0; slot < slotCount; ++slot)
        {
            const uint32_t bit = 1u << slot;
            if ((held & bit) != 0 && (gesturesTold & bit) == 0)
            {
                gesturesTold |= bit;
                tell(Kind::gestureBegin, slot, 0.0);
            }
            tell(Kind::value, slot, plainValue(slot));
            if ((held & bit) == 0 && (gesturesTold & bit) != 0)
            {
                gesturesTold &= ~bit;
                tell(Kind::gestureEnd, slot, 0.0);
            }
        }
        return true;
    }

private:
    // Where the queue is full, the edit is lost, and the next take tells every slot instead.
    void add(const Edit& edit);

    static thread_local bool fromHost;

    const size_t slotCount;
    const std::function<void()> editsWaiting;
    std::mutex adders;
    juce::AbstractFifo fifo{kCapacity};
    std::array<Edit, kCapacity> edits{};
    std::atomic<bool> lost{false};
    std::atomic<bool> waiting{false};
    std::atomic<uint32_t> gesturesHeld{0}; // adding side: the gestures in progress
    uint32_t gesturesTold = 0;             // taking side: the gestures the host was told of

    JUCE_DECLARE_NON_COPYABLE(PanelEdits)
};
