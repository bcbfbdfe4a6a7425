// Undo and redo: points of the user's settings, recorded at the panel's actions and after quiet spells.
#include "processor/UndoHistory.h"

// Keeps one raw value per entry of kUndoneIds, in the same order, so index i means the same
// parameter here, in capture() and in apply().
UndoHistory::UndoHistory(const RawParameters& rawValues, PanelModel& panelModel, PanelModel::Host& owner,
                         const RegisterBank& bank)
    : raw(rawValues), model(panelModel), host(owner), registers(bank)
{
    for (size_t i = 0; i < kUndoneIds.size(); ++i)
        values[i] = raw.find(kUndoneIds[i]);
}

// Register and modified mark are left out on purpose: a change to those alone makes no undo step.
bool UndoHistory::Point::soundsAs(const Point& other) const
{
    if (program != other.program || variation != other.variation)
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (!juce::exactlyEqual(values[i], other.values[i]))
            return false;
    return true;
}

UndoHistory::Point UndoHistory::capture() const
{
    Point p;
    p.program = model.getProgram();
    p.variation = model.getVariation();
    p.currentRegister = model.getCurrentRegister();
    p.modified = model.isModified();
    for (size_t i = 0; i < values.size(); ++i)
        p.values[i] = values[i]->load();
    return p;
}

void UndoHistory::startOver()
{
    undoSteps.clear();
    redoSteps.clear();
    recorded = lastSeen = capture();
}

void UndoHistory::recordStep()
{
    const auto now = capture();
    lastSeen = now;
    // Same sound: only the register and mark are refreshed, and the redo steps survive.
    if (now.soundsAs(recorded))
    {
        recorded = now;
        return;
    }
    // The point being left is pushed, not the new one. With A recorded and B set, A goes on the
    // stack and B becomes recorded; undo() then moves B to redo and applies A.
    undoSteps.push_back(recorded);
    if ((int)undoSteps.size() > kSteps)
        undoSteps.pop_front();
    redoSteps.clear();
    recorded = now;
}

void UndoHistory::watch(juce::uint32 nowMs)
{
    const auto now = capture();
    if (!now.soundsAs(lastSeen))
    {
        lastSeen = now;
        lastChangeMs = nowMs;
        return;
    }
    // Each change restarts the quiet time, so a long knob drag ends up as one step. Unsigned
    // subtraction stays right when the millisecond counter wraps.
    if (now.soundsAs(recorded) || nowMs - lastChangeMs >= kQuietMs)
        recordStep();
}

bool UndoHistory::canUndo() const
{
    return !undoSteps.empty() || !capture().soundsAs(recorded);
}

bool UndoHistory::canRedo() const
{
    // A change not yet recorded ends the redo steps as soon as it is.
    return !redoSteps.empty() && capture().soundsAs(recorded);
}

void UndoHistory::undo()
{
    // Records a pending edit first, so that undo takes back that edit and redo can return to it.
    recordStep();
    step(undoSteps, redoSteps);
}

void UndoHistory::redo()
{
    if (canRedo())
        step(redoSteps, undoSteps);
}

void UndoHistory::step(std::deque<Point>& from, std::deque<Point>& to)
{
    if (from.empty())
        return;
    const auto target = from.back();
    from.pop_back();
    to.push_back(recorded);
    apply(target);
    // Captured afresh rather than copied from target, since apply() may have dropped the register
    // and set the mark.
    recorded = lastSeen = capture();
}

void UndoHistory::apply(const Point& point)
{
    // Must be compared before restoreProgram() overwrites the model's program and variation.
    const bool programChanges =
        point.program != model.getProgram() || point.variation != model.getVariation();
    {
        // Undo's own parameter writes are no edits: the point brings its own mark.
        const PanelModel::LoadingScope loading(model);
        model.restoreProgram(point.program, point.variation);
        for (size_t i = 0; i < kUndoneIds.size(); ++i)
            host.setParam(kUndoneIds[i], point.values[i]);
    }
    // A register cleared since no longer holds this voicing.
    if (point.currentRegister >= 0 && !registers.isUsed(point.currentRegister))
        model.restoreRegisterAndMark(-1, true);
    else
        model.restoreRegisterAndMark(point.currentRegister, point.modified);
    if (programChanges)
        host.currentProgramChanged();
}
