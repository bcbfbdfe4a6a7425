#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

// The panel's parameter edits on their way to the host, in the order they were made: gesture
// begins, values and gesture ends. Any thread but the audio thread adds them (the message thread,
// or a host thread holding it off); one thread at a time takes them (the audio thread in process,
// or the main thread in flush). The taker never waits: the adders share a lock among themselves.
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
        uint32_t parameter = 0; // the plug-in's parameter index
        double value = 0.0;     // plain, for Kind::value
    };

    // False when the queue is full: the edit is lost, and takeLost() says so once.
    bool add(const Edit& edit)
    {
        const std::lock_guard<std::mutex> adding(adders);
        const auto scope = fifo.write(1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
        {
            lost.store(true);
            return false;
        }
        edits[(size_t)(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = edit;
        return true;
    }

    // Hands every queued edit to `take`, oldest first. No allocation, no lock.
    template <typename Take> void takeAll(Take&& take)
    {
        const auto scope = fifo.read(fifo.getNumReady());
        scope.forEach([&](int index) { take(edits[(size_t)index]); });
    }

    // Whether edits were lost since the last call.
    bool takeLost() { return lost.exchange(false); }

    static constexpr int kCapacity = 1024;

private:
    std::mutex adders;
    juce::AbstractFifo fifo{kCapacity};
    std::array<Edit, kCapacity> edits{};
    std::atomic<bool> lost{false};
};
