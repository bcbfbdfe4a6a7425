// The real threads of a host at once, for several seconds (longer under ThreadSanitizer, where this
// test earns its keep): the audio thread processing blocks, a host thread automating every
// parameter and sending program changes, another host thread restoring states and programs
// directly, and the message thread pressing keys, storing and recalling registers, saving and
// restoring state and opening and closing the editor.
#include "processor/VorlanthusProcessor.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#if JUCE_LINUX
#include <X11/Xlib.h>
#include <dlfcn.h>
#endif

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
double stressSeconds()
{
    if (const char* text = std::getenv("VORLANTHUS_STRESS_SECONDS"))
        return std::max(0.5, std::atof(text));
    return 3.0;
}

#if JUCE_LINUX
// A host keeps X protocol errors (window-manager atoms missing on a bare Xvfb) from ending the
// process; the framework installs such a handler only in stand-alone applications.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

void installHostXErrorHandler()
{
    if (void* library = dlopen("libX11.so.6", RTLD_NOW))
        if (auto setErrorHandler = (XErrorHandler(*)(XErrorHandler))dlsym(library, "XSetErrorHandler"))
            setErrorHandler(ignoreXError); // the library stays loaded for the framework
}
#else
void installHostXErrorHandler() {}
#endif

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

TEST(Stress, AudioHostAndMessageThreadsAtOnce)
{
    TempHome home; // storing registers writes the registers file
    VorlanthusProcessor processor;
    constexpr int kBlock = 256;
    processor.setRateAndBufferSizeDetails(48000.0, kBlock);
    processor.prepareToPlay(48000.0, kBlock);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, nonFinite{0}, automations{0};

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, kBlock);
            juce::MidiBuffer midi;
            std::minstd_rand random(1);
            std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
            while (!stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        buffer.setSample(c, i, sample(random));
                processor.processBlock(buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        if (!std::isfinite(buffer.getSample(c, i)))
                            nonFinite.fetch_add(1);
                blocks.fetch_add(1);
            }
        });

    // Automation as JUCE's VST3 client applies it (on the thread of the process call); program changes
    // as it delivers them, to the message thread.
    std::thread host(
        [&]
        {
            std::minstd_rand random(2);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            const auto params = processor.getParameters();
            while (!stop.load())
            {
                for (auto* param : params)
                {
                    // Power stays mostly on so the audio path does real work.
                    const bool isPower =
                        dynamic_cast<juce::RangedAudioParameter*>(param) != nullptr &&
                        static_cast<juce::RangedAudioParameter*>(param)->getParameterID() == "power";
                    param->setValueNotifyingHost(isPower ? (unit(random) < 0.1f ? 0.0f : 1.0f)
                                                         : unit(random));
                    automations.fetch_add(1);
                }
                const int program = (int)(unit(random) * 59.99f);
                juce::MessageManager::callAsync([&processor, program]
                                                { processor.setCurrentProgram(program); });
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    // Another thread of the host's (an LV2 host's, or a VST3 host's UI thread while the plug-in's
    // message thread is another) saves and restores states and selects programs directly.
    juce::MemoryBlock savedState;
    processor.getStateInformation(savedState);
    std::atomic<long> restores{0};
    std::atomic<bool> restorerDone{false};
    std::thread restorer(
        [&]
        {
            std::minstd_rand random(3);
            while (!stop.load())
            {
                processor.setCurrentProgram((int)(random() % 60));
                processor.setStateInformation(savedState.getData(), (int)savedState.getSize());
                juce::MemoryBlock state;
                processor.getStateInformation(state);
                restores.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            restorerDone.store(true);
        });

    const char* keySequences[][3] = {{"PGM", "3", "4"},       {"STO", "5", nullptr}, {"REG", "5", nullptr},
                                     {"F", nullptr, nullptr}, {"CLR", "5", nullptr}, {"PGM", "6", "9"},
                                     {".", "2", nullptr},     {"STO", "0", nullptr}, {"F", nullptr, nullptr}};
    const bool withEditor = hasDisplay();
    if (withEditor)
        installHostXErrorHandler();
    bool editorIsGeneric = false;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto* messageManager = juce::MessageManager::getInstance();

    // The run lasts its duration and makes at least kMinRounds rounds, however slow the build (a
    // sanitizer, a loaded machine, an editor opened every fourth round); a message thread that cannot
    // make them in ten times the duration has stalled.
    constexpr int kMinRounds = 11;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const double durationMs = stressSeconds() * 1000.0;
    int round = 0;
    for (double elapsed = 0.0; elapsed < durationMs || (round < kMinRounds && elapsed < 10.0 * durationMs);
         elapsed = juce::Time::getMillisecondCounterHiRes() - start)
    {
        for (const char* key : keySequences[round % (int)std::size(keySequences)])
            if (key != nullptr)
                processor.getModel().pressKey(key);
        processor.getModel().storeRegister(round % 10);
        processor.getModel().recallRegister((round + 3) % 10);

        juce::MemoryBlock state;
        processor.getStateInformation(state);
        processor.setStateInformation(state.getData(), (int)state.getSize());

        if (withEditor && !editorIsGeneric && round % 4 == 0)
        {
            if (editor == nullptr)
            {
                editor.reset(processor.createEditorIfNeeded());
                // JUCE's own generic editor says nothing about ours: leave it out.
                editorIsGeneric = dynamic_cast<juce::GenericAudioProcessorEditor*>(editor.get()) != nullptr;
                if (editorIsGeneric)
                    editor.reset();
                else if (editor != nullptr)
                {
                    editor->addToDesktop(0);
                    editor->setVisible(true);
                }
            }
            else
                editor.reset();
        }

        messageManager->runDispatchLoopUntil(4);
        ++round;
    }
    editor.reset();
    stop.store(true);
    // The restorer may be waiting for the message thread: keep it turning until the restorer is out.
    while (!restorerDone.load())
        messageManager->runDispatchLoopUntil(5);
    restorer.join();
    audio.join();
    host.join();
    // Program changes still queued for the message thread run before the processor goes.
    messageManager->runDispatchLoopUntil(20);

    std::printf("stress: %d message-thread rounds, %ld blocks, %ld automations, %ld restores from a host "
                "thread, editor %s\n",
                round, blocks.load(), automations.load(), restores.load(),
                !withEditor       ? "skipped (no display)"
                : editorIsGeneric ? "skipped (generic)"
                                  : "opened and closed");
    EXPECT_GT(blocks.load(), 10);
    EXPECT_GE(round, kMinRounds);
    EXPECT_GT(restores.load(), 0);
    EXPECT_EQ(nonFinite.load(), 0) << "non-finite output samples";
}
