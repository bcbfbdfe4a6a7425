#pragma once

#include "processor/PanelModel.h"
#include "processor/ParameterIds.h"
#include "processor/Parameters.h"
#include "processor/RegisterBank.h"

#include <juce_core/juce_core.h>

#include <array>
#include <deque>

// Undo and redo of what the user plays: the voicing, the input and output levels, and the program
// with its register and edit mark, whether changed on the panel or by the host. Each instance keeps
// its own history, which is not part of the plug-in state and is lost with the instance. Registers
// stored or cleared are the machine's, shared by every instance: undo never touches the bank or its
// file. Message thread.
class UndoHistory
{
public:
    // Steps kept; the oldest goes first.
    static constexpr int kSteps = 100;
    // Changes that come from elsewhere than the panel (host automation, a preset) become one step once
    // nothing has changed for this long.
    static constexpr juce::uint32 kQuietMs = 500;

    UndoHistory(const RawParameters& rawValues, PanelModel& panelModel, PanelModel::Host& owner,
                const RegisterBank& bank);

    // Forgets every step; the state as it is now is where undo stops.
    void startOver();
    // Ends a step: what changed since the last one becomes one step. The panel calls this before and
    // after each action, so a key press, a program load or a whole fader drag is one step.
    void recordStep();
    // Looks for changes made elsewhere and records them once they are quiet (the panel's tick).
    void watch(juce::uint32 nowMs);

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();

    // The parameters a step brings back: the voicing and the levels. Power, input mute, the pedal and
    // the footswitch are the player's controls of the moment, not settings to undo.
    static constexpr std::array<const char*, 13> kUndoneIds{
        parameterIds::kPredelay,  parameterIds::kRtime,   parameterIds::kSize,   parameterIds::kPreecho,
        parameterIds::kDiffusion, parameterIds::kRtlow,   parameterIds::kRthigh, parameterIds::kRolloff,
        parameterIds::kInmix,     parameterIds::kInlevel, parameterIds::kOutmix, parameterIds::kTrimL,
        parameterIds::kTrimR};

private:
    struct Point
    {
        int program = 0, variation = 0, currentRegister = -1;
        bool modified = false;
        std::array<float, kUndoneIds.size()> values{};

        // The register and the edit mark follow the sound; a change of them alone (a store, a clear)
        // is no step of its own.
        bool soundsAs(const Point& other) const;
    };

    Point capture() const;
    void apply(const Point& point);
    // Moves from one end of the history to the other: the current state goes onto `to`.
    void step(std::deque<Point>& from, std::deque<Point>& to);

    const RawParameters& raw;
    PanelModel& model;
    PanelModel::Host& host;
    const RegisterBank& registers;
    std::array<const std::atomic<float>*, kUndoneIds.size()> values{};

    std::deque<Point> undoSteps, redoSteps;
    Point recorded, lastSeen;
    juce::uint32 lastChangeMs = 0;
};
