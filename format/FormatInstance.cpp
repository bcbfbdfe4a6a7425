// One plug-in instance as our own format wrappers run it.
#include <juce_gui_basics/juce_gui_basics.h>

#include "format/FormatInstance.h"

#include "messagethread/MessageThreadHold.h"
#include "messagethread/QuietMessageThread.h"
#include "processor/VorlanthusProcessor.h"

// Owns one processor and carries audio, parameter values and state between it and a host. Audio
// passes through the two-channel buffer work, which prepare() sizes, so prepare() has to come
// before playPiece(). Parameter changes run both ways: takeHostValue() sets the host's values,
// while the listener callbacks at the end hand the panel's changes to edits, which signals the
// host through panelEditsWaiting(). The PanelEdits::FromHost scope marks the first kind so that
// they are not sent back as edits. The listener is added last, when the objects its callbacks use
// exist.
FormatInstance::FormatInstance(juce::AudioProcessor::WrapperType wrapperType, Host& hostIn,
                               size_t formatSlots)
    : host(hostIn)
{
#if JUCE_LINUX
    messageThread = std::make_unique<juce::SharedResourcePointer<QuietMessageThread>>();
#endif
    // The processor's timers start on the message thread as it is made, and they must not run into a
    // half-made processor, nor tell of a change while this listens to it from here.
    const MessageThreadHold hold;
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapperType);
    vorlanthus.reset(static_cast<VorlanthusProcessor*>(createPluginFilter()));
    // The type set above is picked up by the next processor constructed, so it is put back before
    // another one can inherit it.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    vorlanthus->enableAllBuses();
    hostParameters = std::make_unique<HostParameters>(*vorlanthus, formatSlots);
    edits = std::make_unique<PanelEdits>(hostParameters->size() + formatSlots,
                                         [this] { host.panelEditsWaiting(); });
    vorlanthus->addListener(this);
}

void FormatInstance::stopTellingHost()
{
    const MessageThreadHold hold;
    vorlanthus->removeListener(this);
}

FormatInstance::~FormatInstance()
{
    {
        // A timer callback of the processor may be running on the message thread right now, and it
        // may tell of a change. Holding the message thread off, the processor goes between two callbacks.
        const MessageThreadHold hold;
        // With the listener removed first, nothing that releasing or destroying the processor
        // reports can reach this half-destroyed object.
        vorlanthus->removeListener(this);
        vorlanthus->releaseResources();
        vorlanthus.reset();
    }
#if JUCE_LINUX
    messageThread.reset();
#endif
}

void FormatInstance::prepare(double sampleRate, uint32_t maxFrames)
{
    // A maxFrames of 0 becomes 1, and anything above kLargestBlock is cut to it. The length given
    // to playPiece() must not exceed the result, since work holds no more.
    maxBlock = std::clamp<uint32_t>(maxFrames, 1, kLargestBlock);
    vorlanthus->setRateAndBufferSizeDetails(sampleRate, (int)maxBlock);
    vorlanthus->prepareToPlay(sampleRate, (int)maxBlock);
    work.setSize(2, (int)maxBlock);
}

void FormatInstance::release()
{
    vorlanthus->releaseResources();
}

void FormatInstance::reset()
{
    vorlanthus->reset();
}

// Plays samples start to start + length of the host's buffers. With start 64 and length 32,
// samples 64 to 95 are copied to 0 to 31 of work, processed there and written back to 64 to 95.
// Both inputs are copied before any output is written, so the host may pass the same buffers for
// both.
void FormatInstance::playPiece(const Channels& channels, uint32_t start, uint32_t length)
{
    const int n = (int)length;
    const uint32_t inputs = channels.inputs != nullptr ? channels.inputCount : 0;
    for (uint32_t c = 0; c < 2; ++c)
    {
        // A mono input plays on both channels, as the VST3 plays one.
        const float* source = inputs > 0 ? channels.inputs[std::min(c, inputs - 1)] : nullptr;
        // A missing input channel plays as silence; the clear also removes what the previous piece
        // left in work.
        if (source != nullptr)
            work.copyFrom((int)c, 0, source + start, n);
        else
            work.clear((int)c, 0, n);
    }

    // Refers to the memory of work without copying, but with a length of n, so the processor sees
    // only this piece and not the whole of maxBlock.
    juce::AudioBuffer<float> piece(work.getArrayOfWritePointers(), 2, n);
    vorlanthus->processBlock(piece, midi);

    // Checked after processing, so the processor moves on in time even when there is nowhere to
    // write.
    if (channels.outputs == nullptr)
        return;
    for (uint32_t c = 0; c < std::min<uint32_t>(2, channels.outputCount); ++c)
        if (float* destination = channels.outputs[c])
            std::copy_n(piece.getReadPointer((int)c), n, destination + start);
}

bool FormatInstance::takeHostValue(size_t slot, double plainValue)
{
    // Slots past the parameters, such as those added by formatSlots, are refused here, as are NaN
    // and infinity.
    if (slot >= hostParameters->size() || !std::isfinite(plainValue))
        return false;
    auto& parameter = *(*hostParameters)[slot].parameter;
    const float normalised = parameter.convertTo0to1((float)plainValue);
    // False also means that the parameter already had this setting; listeners are then not
    // notified.
    if (HostParameters::sameSetting(normalised, parameter.getValue()))
        return false;
    // Must live across the next call, which runs audioProcessorParameterChanged() before it
    // returns; that callback sees the mark and queues no edit.
    const PanelEdits::FromHost fromHost;
    parameter.setValueNotifyingHost(normalised);
    return true;
}

juce::MemoryBlock FormatInstance::saveState()
{
    juce::MemoryBlock chunk;
    vorlanthus->getStateInformation(chunk);
    return chunk;
}

bool FormatInstance::restoreState(const void* data, size_t size)
{
    // The size is bounded before it is narrowed to int below, and data without the processor's
    // mark never reaches it.
    if (size > kLargestState || !VorlanthusProcessor::hasStateMark(data, size))
        return false;
    return vorlanthus->restoreStateInformation(data, (int)size);
}

void FormatInstance::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float)
{
    // A negative slot means the parameter has none for the host. The callback's own value is
    // ignored, because edits takes the plain value rather than the normalised one.
    const int slot = hostParameters->slotOfProcessorIndex(index);
    if (slot >= 0 && !PanelEdits::isFromHost())
        edits->valueChanged((size_t)slot, hostParameters->plainValue((size_t)slot));
}

void FormatInstance::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    if (const int slot = hostParameters->slotOfProcessorIndex(index); slot >= 0)
        edits->gestureBegan((size_t)slot);
}

void FormatInstance::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    if (const int slot = hostParameters->slotOfProcessorIndex(index); slot >= 0)
        edits->gestureEnded((size_t)slot);
}

void FormatInstance::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details)
{
    host.processorChanged(details, PanelEdits::isFromHost());
}
