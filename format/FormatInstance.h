#pragma once

#include "format/HostParameters.h"
#include "format/PanelEdits.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

class QuietMessageThread;
class VorlanthusProcessor;

// One plug-in instance as our own format wrappers (lv2/, clap/) run it: the processor made and
// destroyed under the message thread's rules, beside the framework and, on Linux, our quiet message
// thread; preparing within the limits; the host's blocks played in pieces, a mono input on both
// channels; the state's bytes; the parameters as a host sees them; and the panel's edits on their
// way to the host. A wrapper only translates its C interface into these calls.
//
// Threads: made and destroyed on a host thread that is not the audio thread; play() on the audio
// thread; prepare() while no block plays. Nothing here waits for the message thread but making and
// destroying the processor, which hold it off between two of its callbacks.
class FormatInstance : private juce::AudioProcessorListener
{
public:
    // What a wrapper does for its host when the processor tells of a change.
    class Host
    {
    public:
        virtual ~Host() = default;
        // An edit waits in panelEdits() where none did: the thread that made it, never the audio thread.
        virtual void panelEditsWaiting() {}
        // The program, or state that is not a parameter, changed; fromHost: the host's own change.
        virtual void processorChanged(const juce::AudioProcessorListener::ChangeDetails& details,
                                      bool fromHost) = 0;
    };

    // formatSlots: controls of the wrapper's own after the parameters, in the edits' slots.
    FormatInstance(juce::AudioProcessor::WrapperType wrapperType, Host& host, size_t formatSlots = 0);
    ~FormatInstance() override;
    // From here on no change of the processor reaches the Host. A wrapper calls it first as it is
    // destroyed: a message-thread callback under way when it is called still runs to its end, and
    // may reach the wrapper through its pointer to this instance, which must still hold it.
    void stopTellingHost();

    VorlanthusProcessor& processor() { return *vorlanthus; }
    const HostParameters& parameters() const { return *hostParameters; }
    PanelEdits& panelEdits() { return *edits; }

    //==== preparing
    // Hosts may name any block length; longer blocks than this play in pieces.
    static constexpr uint32_t kLargestBlock = 65536;
    static bool isUsableSampleRate(double rate) { return rate > 0.0 && std::isfinite(rate); }
    // Prepares for blocks of up to maxFrames, within 1 and kLargestBlock. Starts from silence.
    void prepare(double sampleRate, uint32_t maxFrames);
    bool isPrepared() const { return maxBlock > 0; }
    uint32_t preparedBlock() const { return maxBlock; }
    void release();
    void reset();

    //==== audio
    // A host's channels for one block: inputs may be one (played on both sides) or two; a missing
    // channel is silence, and a missing output is left alone.
    struct Channels
    {
        const float* const* inputs = nullptr;
        uint32_t inputCount = 0;
        float* const* outputs = nullptr;
        uint32_t outputCount = 0;
    };

    // Plays a block of `frames` in pieces of at most the prepared length, cut where the host's events
    // fall. Before each piece, applyEventsDue(start) applies the events due by frame `start` (and once
    // start reaches `frames`, any left) and returns the frame of the next one. No allocation, no lock.
    template <typename ApplyEventsDue>
    void play(const Channels& channels, uint32_t frames, ApplyEventsDue&& applyEventsDue)
    {
        for (uint32_t start = 0;;)
        {
            const uint32_t nextEvent = applyEventsDue(start);
            if (start >= frames)
                break;
            const uint32_t end = std::min({frames, start + maxBlock, std::max(nextEvent, start + 1)});
            playPiece(channels, start, end - start);
            start = end;
        }
    }
    void play(const Channels& channels, uint32_t frames)
    {
        play(channels, frames, [](uint32_t) { return UINT32_MAX; });
    }

    //==== parameters
    // Sets a parameter to a host's plain value, as the host's own change; false where that is the
    // setting the parameter has, or the value is not finite.
    bool takeHostValue(size_t slot, double plainValue);

    //==== state: the processor's state chunk, the bytes the VST3 keeps in its own state
    juce::MemoryBlock saveState();
    // False for data that is not a state of ours, which changes nothing.
    bool restoreState(const void* data, size_t size);
    // A state larger than this is not one of ours.
    static constexpr size_t kLargestState = 64 * 1024 * 1024;

private:
    void playPiece(const Channels& channels, uint32_t start, uint32_t length);

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;

    Host& host;
    juce::ScopedJuceInitialiser_GUI framework;
#if JUCE_LINUX
    // JUCE's message loop runs on a thread of our own while no host drives it.
    std::unique_ptr<juce::SharedResourcePointer<QuietMessageThread>> messageThread;
#endif
    std::unique_ptr<VorlanthusProcessor> vorlanthus;
    std::unique_ptr<HostParameters> hostParameters;
    std::unique_ptr<PanelEdits> edits;

    uint32_t maxBlock = 0;
    juce::AudioBuffer<float> work;
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE(FormatInstance)
};
