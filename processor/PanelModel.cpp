// The front-panel model: programs and variations, the keypad, the displays, the push buttons, the
// encoders and the register operations.
#include "processor/PanelModel.h"

#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
const vl::ProgramDef& programDef(int index)
{
    return vl::kPrograms[juce::jlimit(0, vl::kNumPrograms - 1, index)];
}

// Longest finite reverb time a program allows at size s.
float rtLimit(const vl::ProgramDef& p, int s)
{
    // The same bound effRT puts on the raw time, before snapping. The two must agree, or the
    // encoder would stop at a time the engine does not play.
    const float natural = (float)s * p.rtPerSize + (p.kind == vl::Inverse ? 0.1f : 0.0f);
    return std::min(p.rtMax, std::max(p.rtMin, natural));
}

// Largest pre-delay a size leaves room for.
int predelayCap(int s)
{
    // Matches the limit in effPredelay: size 88 leaves 207, and from size 89 on the floor of 200
    // holds.
    return juce::jlimit(200, 999, 999 - 9 * s);
}

using parameterTable::snapReverbTime;

juce::String reverbTimeDigits(float r)
{
    const auto step = parameterTable::reverbTimeStep(r);
    return step.infinite ? juce::String("In") : step.number();
}

// The register display's message for a store or clear that could not be written to the file.
const juce::String kWriteFailedText{"Er"};

int digitValue(const juce::String& key)
{
    // Key names such as "PGM" are longer than one character and so are no digits.
    if (key.length() != 1)
        return -1;
    const auto c = key[0];
    return c >= '0' && c <= '9' ? (int)(c - '0') : -1;
}
} // namespace

PanelModel::PanelModel(const RawParameters& rawValues, PanelFlags& panelFlags, RegisterBank& bank,
                       Host& owner)
    : raw(rawValues), flags(panelFlags), registers(bank), host(owner),
      effective(rawValues, panelFlags.engineProgram)
{
}

// Lays a message over the program and register displays until the deadline; an empty text leaves
// its display as it was. forMs must not exceed Deadline::kLongestMs, since a deadline further
// ahead counts as already expired.
void PanelModel::flash(const juce::String& programText, const juce::String& registerText, juce::uint32 forMs,
                       bool blink)
{
    const auto now = clock();
    flashProgramText = programText;
    flashRegisterText = registerText;
    flashUntil.setAt(now + forMs);
    if (blink)
        flashBlinkUntil.setAt(now + forMs);
}

// Both deadlines start now and composeDisplay looks at the lamp test first, so versionMs has to be
// the longer: 900 and 1600 give 900 ms of lit segments, then 700 ms of version text. The engine's
// memory is asked to clear through a flag.
void PanelModel::startLampTest(juce::uint32 lampMs, juce::uint32 versionMs)
{
    const auto now = clock();
    lampTestUntil.setAt(now + lampMs);
    versionUntil.setAt(now + versionMs);
    flags.engineClearRequest.exchange(true);
}

void PanelModel::pressReset()
{
    if (!raw.poweredOn())
        return;
    // A half-finished key entry is dropped, so a digit pressed after the reset is not taken as its
    // second half.
    keyMode = Idle;
    startLampTest(900, 1600);
}

void PanelModel::pressPower()
{
    // Read before the write below, which changes the very value it tests.
    const bool wasOn = raw.poweredOn();
    host.setParam(parameterIds::kPower, wasOn ? 0.0f : 1.0f);
    if (!wasOn)
        startLampTest(600, 1300);
    keyMode = Idle;
}

void PanelModel::holdInputMute(bool held)
{
    flags.inputMuteHeld.exchange(held);
}

void PanelModel::holdReverbStop(bool held)
{
    flags.reverbStopHeld.exchange(held);
}

// Marks the selection as edited, unless the change comes from the model's own writes, which run
// inside a LoadingScope.
void PanelModel::noteParameterChanged()
{
    if (!loadingGuard.load())
        modified.exchange(true);
}

// Sets the selection without writing any voicing, unlike loadVariation: the parameter values stay
// as they are, and so do the current register and the modified mark.
void PanelModel::restoreProgram(int newProgram, int newVariation)
{
    program = juce::jlimit(0, vl::kNumPrograms - 1, newProgram);
    variation = juce::jlimit(0, vl::kNumVariations - 1, newVariation);
    flags.engineProgram.exchange(program);
    publishSelection();
}

void PanelModel::restoreRegisterAndMark(int newCurrentRegister, bool newModified)
{
    currentRegister = limitRegister(newCurrentRegister);
    modified.store(newModified);
    publishSelection();
}

int PanelModel::limitRegister(int index)
{
    // Any negative index means no register and becomes -1; one past the end becomes the last
    // register.
    return index < 0 ? -1 : juce::jmin(index, RegisterBank::kNumRegisters - 1);
}

void PanelModel::publishSelection()
{
    // Shifted up by one so that no register (-1) packs as 0 and the whole number stays
    // non-negative. Program and variation must be within their ranges, or they would spill into
    // the neighbouring field.
    const int registerCode = currentRegister + 1; // 0 to kNumRegisters
    selectionForHosts.store((registerCode * vl::kNumPrograms + program) * vl::kNumVariations + variation);
}

PanelModel::Selection PanelModel::publishedSelection() const
{
    // One load of one integer, so the three fields belong to the same selection. They are unpacked
    // in reverse: variation from the remainder, then program, then the register code less the one
    // added in publishSelection.
    const int packed = selectionForHosts.load();
    Selection selection;
    selection.variation = packed % vl::kNumVariations;
    selection.program = packed / vl::kNumVariations % vl::kNumPrograms;
    selection.currentRegister = packed / (vl::kNumVariations * vl::kNumPrograms) - 1;
    return selection;
}

// Switches program and variation and writes the voicing, but does not publish: the callers first
// set the current register and the modified mark that go with it.
void PanelModel::applySelection(int newProgram, int newVariation, const Register& voicing)
{
    // The model's own parameter writes are not edits.
    const LoadingScope loading(*this);
    program = juce::jlimit(0, vl::kNumPrograms - 1, newProgram);
    variation = juce::jlimit(0, vl::kNumVariations - 1, newVariation);
    // The program goes ahead of the voicing, so effective values read during the writes are
    // already limited by the new program.
    flags.engineProgram.exchange(program);
    writeVoicing(voicing);
}

// Writes the eight parameters a voicing holds; the input mix is not among them. Callers hold a
// LoadingScope, without which these writes would count as edits.
void PanelModel::writeVoicing(const Register& voicing)
{
    host.setParam(parameterIds::kSize, (float)voicing.size);
    host.setParam(parameterIds::kRtime, voicing.rt);
    host.setParam(parameterIds::kPredelay, (float)voicing.pd);
    host.setParam(parameterIds::kPreecho, voicing.pe ? 1.0f : 0.0f);
    host.setParam(parameterIds::kDiffusion, (float)voicing.diff);
    host.setParam(parameterIds::kRtlow, (float)voicing.rl);
    host.setParam(parameterIds::kRthigh, (float)voicing.rh);
    host.setParam(parameterIds::kRolloff, (float)voicing.ro);
}

void PanelModel::loadVariation(int newProgram, int newVariation)
{
    // Clamped here as well as in applySelection, because the indices go straight into the program
    // table on the way there.
    const int p = juce::jlimit(0, vl::kNumPrograms - 1, newProgram);
    const int v = juce::jlimit(0, vl::kNumVariations - 1, newVariation);
    applySelection(p, v, voicingOf(vl::kPrograms[p].variations[v]));

    // The sound now comes from the table and no longer from a register. This and the cleared mark
    // are published before the host is told, so a host that asks at once gets the new selection.
    currentRegister = -1;
    modified.exchange(false);
    publishSelection();
    host.currentProgramChanged();
}

// Lets the engine play a variation without selecting it: program, variation, current register and
// modified mark keep their values, and nothing is published. The size, time and pre-delay displays
// do follow, as they read the effective values.
void PanelModel::playVariation(int newProgram, int newVariation)
{
    const int p = juce::jlimit(0, vl::kNumPrograms - 1, newProgram);
    const int v = juce::jlimit(0, vl::kNumVariations - 1, newVariation);
    const LoadingScope loading(*this);
    flags.engineProgram.exchange(p);
    writeVoicing(voicingOf(vl::kPrograms[p].variations[v]));
}

void PanelModel::programStep()
{
    if (!raw.poweredOn())
        return;

    auto isUsed = [this](int i) { return registers.isUsed(i); };

    // Stays -1 when the bank is empty; otherwise it is where stepping starts if the current
    // register is none or unused.
    int lowestUsed = -1;
    for (int i = 0; i < RegisterBank::kNumRegisters && lowestUsed < 0; ++i)
        if (isUsed(i))
            lowestUsed = i;

    if (lowestUsed < 0)
    {
        flash({}, "E-", 900);
        return;
    }

    int target = lowestUsed;
    // Looks one place beyond either end of the bank, so isUsed has to answer false for -1 and for
    // kNumRegisters.
    if (isUsed(currentRegister))
    {
        if (isUsed(currentRegister + 1))
            target = currentRegister + 1;
        else
        {
            // Wrap to the start of the unbroken run of stored registers the current one belongs to.
            target = currentRegister;
            // With 1, 2, 3 and 7 stored, stepping from 3 finds 4 empty and walks back to 1. From 7
            // it recalls 7 again, a run of one.
            while (isUsed(target - 1))
                --target;
        }
    }
    recallRegister(target);
}

// A small state machine: a function key sets keyMode, and the next digit is read according to it.
// PGM, 3, 5 loads program 3 with variation 0, then its variation 5.
void PanelModel::pressKey(const juce::String& key)
{
    if (!raw.poweredOn())
        return;
    // Keys are refused during the lamp test and for 600 ms after it.
    if (lampTestUntil.pending(clock(), 600))
        return;

    const juce::uint32 now = clock();
    // An entry left for more than five seconds is forgotten, and a digit then picks a variation as
    // in Idle. The unsigned difference stays right when the millisecond counter wraps.
    if (keyMode != Idle && now - keyModeSinceMs > 5000)
        keyMode = Idle;

    auto enter = [this, now](KeyMode mode)
    {
        keyMode = mode;
        keyModeSinceMs = now;
    };

    if (key == "PGM")
        enter(ProgramEntry);
    else if (key == "REG")
        enter(RecallEntry);
    else if (key == "STO")
        enter(StoreEntry);
    else if (key == "CLR")
    {
        // CLR cancels an entry under way, so it opens a clear only from Idle.
        if (keyMode == Idle)
            enter(ClearEntry);
        else
            keyMode = Idle;
    }
    else if (key == "F")
    {
        keyMode = Idle;
        programStep();
    }
    else if (key == ".")
        enter(DotEntry);
    else if (const int d = digitValue(key); d >= 0)
    {
        switch (keyMode)
        {
        case ProgramEntry:
            // Programs are numbered from 1 on the panel and from 0 in the table, so 0 is refused
            // like a number past the last program.
            if (d >= 1 && d <= vl::kNumPrograms)
            {
                loadVariation(d - 1, 0);
                // The next digit acts as in Idle, but CLR pressed here only ends the entry instead
                // of starting a clear.
                enter(VariationEntry);
            }
            else
            {
                flash("E", {}, 900);
                keyMode = Idle;
            }
            break;
        case RecallEntry:
            recallRegister(d);
            keyMode = Idle;
            break;
        case StoreEntry:
            storeRegister(d);
            keyMode = Idle;
            break;
        case ClearEntry:
            clearRegister(d);
            keyMode = Idle;
            break;
        case Idle:
        case VariationEntry:
        case DotEntry:
            // After a program entry this is the program just loaded; otherwise it is the one
            // already selected.
            loadVariation(program, d);
            keyMode = Idle;
            break;
        }
    }
}

// Layers are tried by rank: power off, lamp test and version text each return at once. Below them
// the normal texts are built, then overwritten by the prompt of a key entry, and that in turn by a
// flash message.
PanelModel::Display PanelModel::composeDisplay(juce::uint32 nowMs) const
{
    Display d;
    if (!raw.poweredOn())
    {
        d.powerOff = true;
        return d;
    }

    if (lampTestUntil.pending(nowMs))
    {
        d.programText = d.registerText = d.rtText = d.sizeText = "8.8.";
        d.predelayText = "8.8.8.";
        d.leds.fill(true);
        d.mixIndex = -1;
        d.lampTest = true;
        return d;
    }

    if (versionUntil.pending(nowMs))
    {
        d.programText = "1.3";
        d.registerText = d.rtText = d.sizeText = "  ";
        d.predelayText = "   ";
        return d;
    }

    // Alternates every 250 ms: at 1000 ms the prompt shows, at 1250 ms it is dark. Blinking
    // messages use the same phase.
    const bool promptPhase = (nowMs / 250) % 2 == 0;
    const juce::String programNumber(program + 1);

    d.programText = programNumber + "." + juce::String(variation);
    // Register 3 after an edit reads "3. ", and a selection without a register reads "P  ".
    d.registerText = (currentRegister < 0 ? juce::String("P") : juce::String(currentRegister)) +
                     (modified.load() ? "." : "") + " ";

    switch (keyMode)
    {
    case ProgramEntry:
        d.programText = promptPhase ? "P " : "  ";
        break;
    case DotEntry:
        d.programText = programNumber + "." + (promptPhase ? "_" : " ");
        break;
    case RecallEntry:
        d.registerText = promptPhase ? "r_" : "r ";
        break;
    case StoreEntry:
        d.registerText = promptPhase ? "St" : "  ";
        break;
    case ClearEntry:
        d.registerText = promptPhase ? "c_" : "c ";
        break;
    case Idle:
    case VariationEntry:
        break;
    }

    if (flashUntil.pending(nowMs))
    {
        if (flashProgramText.isNotEmpty())
            d.programText = flashProgramText;
        if (flashRegisterText.isNotEmpty())
            d.registerText =
                flashBlinkUntil.pending(nowMs) && !promptPhase ? juce::String("  ") : flashRegisterText;
    }

    // These three show the limited values rather than the raw ones, so they agree with what plays.
    // A pre-delay of 45 reads "045".
    d.predelayText = juce::String(effPredelay()).paddedLeft('0', 3);
    d.rtText = reverbTimeDigits(effRT());
    d.sizeText = juce::String(effSize()).paddedLeft(' ', 2);

    // Limited to 0 to 2, so a stray value cannot light a lamp of the neighbouring group or index
    // past the array.
    auto choice = [](const std::atomic<float>* value) { return juce::jlimit(0, 2, (int)value->load()); };
    d.leds[0] = raw.preecho->load() > 0.5f;
    // Diffusion counts downwards, from lamp 3 at 0 to lamp 1 at 2; the other groups count upwards
    // from their first lamp.
    d.leds[(size_t)(3 - choice(raw.diffusion))] = true;
    d.leds[(size_t)(4 + choice(raw.rtlow))] = true;
    d.leds[(size_t)(7 + choice(raw.rthigh))] = true;
    d.leds[(size_t)(10 + choice(raw.rolloff))] = true;
    d.mixIndex = (int)raw.inmix->load();
    return d;
}

void PanelModel::cycleButton(const juce::String& name)
{
    if (!raw.poweredOn())
        return;

    if (name == "PREECHO")
    {
        host.setParam(parameterIds::kPreecho, raw.preecho->load() > 0.5f ? 0.0f : 1.0f);
        return;
    }

    struct StepButton
    {
        const char* name;
        const char* paramId;
        int step;
    };
    static constexpr StepButton kStepButtons[] = {
        {"DIFFUSION", parameterIds::kDiffusion, 1}, {"RT_LOW", parameterIds::kRtlow, 1},
        {"RT_HIGH", parameterIds::kRthigh, 1},      {"ROLLOFF", parameterIds::kRolloff, 1},
        {"MIX_UP", parameterIds::kInmix, -1},       {"MIX_DOWN", parameterIds::kInmix, 1},
    };
    for (const auto& b : kStepButtons)
    {
        if (name != b.name)
            continue;
        const int current = (int)raw.find(b.paramId)->load();
        // The added 3 keeps the sum from going negative when stepping down: from 0, MIX_UP gives
        // (0 - 1 + 3) % 3 = 2.
        host.setParam(b.paramId, (float)((current + b.step + 3) % 3));
        return;
    }
}

void PanelModel::turnEncoder(int which, int detents)
{
    if (!raw.poweredOn() || detents == 0)
        return;

    const auto& p = programDef(program);

    if (which == 0)
    {
        // Turns from the value in effect, so the first detent moves the display even when the raw
        // value lies beyond the limit. The 64-bit sum cannot overflow for any detent count.
        const auto v = (std::int64_t)effPredelay() + detents;
        host.setParam(parameterIds::kPredelay,
                      (float)juce::jlimit<std::int64_t>(0, predelayCap(effSize()), v));
        return;
    }

    if (which == 1)
    {
        float r = effRT();
        const float limit = rtLimit(p, effSize());
        // The longest finite time as played: the limit may lie between two steps of the grid.
        const float longest = snapReverbTime(limit);
        // A wide unsigned range so that the most negative int turns as far as any other.
        const auto steps = (std::uint32_t)(detents > 0 ? detents : -(std::int64_t)detents);
        // Taken one detent at a time, because the step width changes along the way and the limits
        // are checked at each step.
        for (std::uint32_t i = 0; i < steps; ++i)
        {
            const float before = r;
            if (detents > 0)
            {
                // Infinite is held as 99, so a value from 98.5 up is taken as infinite and cannot
                // go higher.
                if (r >= 98.5f)
                    break;
                if (r >= longest)
                {
                    // One detent past the longest finite time reaches infinite where the program
                    // allows it; elsewhere the time stays put.
                    if (p.infiniteAllowed)
                        r = 99.0f;
                    break;
                }
                // Tenths below 10 and whole units from there: 9.9, 10.0, 11. The threshold sits
                // between grid values so that float rounding cannot pick the wrong step.
                r += r < 9.95f ? 0.1f : 1.0f;
                r = snapReverbTime(std::min(r, limit));
            }
            else
            {
                // The first detent down from infinite lands on the longest finite time; only the
                // next one shortens it.
                if (r >= 98.5f)
                    r = limit;
                else
                {
                    // The mirror of the way up: 11, 10, 9.9.
                    r -= r <= 10.05f ? 0.1f : 1.0f;
                    r = snapReverbTime(std::max(r, p.rtMin));
                }
            }
            // Further detents cannot move a value that stopped at a limit.
            if (juce::exactlyEqual(r, before))
                break;
        }
        host.setParam(parameterIds::kRtime, r);
        return;
    }

    const auto wanted = (std::int64_t)effSize() + detents;
    const int s = wanted < p.sizeMin ? p.sizeMin : (int)std::min<std::int64_t>(wanted, p.sizeMax);
    host.setParam(parameterIds::kSize, (float)s);

    // A new size moves both limits, so raw values now above them are pulled down too. Otherwise an
    // old, longer time would come back as soon as the size allowed it again.
    const float limit = rtLimit(p, s);
    const float rawRt = raw.rtime->load();
    // An infinite time does not depend on the size and is kept where the program allows it.
    if (!(p.infiniteAllowed && parameterTable::reverbTimeStep(rawRt).infinite) && rawRt > limit)
        host.setParam(parameterIds::kRtime, limit);
    // At size 40 the cap is 639, so a raw pre-delay of 700 becomes 639.
    if (raw.predelay->load() > (float)predelayCap(s))
        host.setParam(parameterIds::kPredelay, (float)predelayCap(s));
}

void PanelModel::recallRegister(int index)
{
    if (index < 0 || index >= RegisterBank::kNumRegisters)
        return;
    const auto& r = registers[index];
    // An empty register only shows dashes; the sound and the selection stay as they are.
    if (!r.used)
    {
        flash({}, "--", 1000);
        return;
    }

    applySelection(r.prog, r.var, r);

    // Set after the voicing is written and before the host is told, as in loadVariation.
    currentRegister = index;
    modified.store(false);
    publishSelection();
    host.currentProgramChanged();
}

void PanelModel::storeRegister(int index)
{
    if (index < 0 || index >= RegisterBank::kNumRegisters)
        return;
    Register r;
    r.used = true;
    r.prog = program;
    r.var = variation;
    // What the engine plays, not raw values the program's limits would override.
    r.size = effSize();
    r.rt = effRT();
    r.pd = effPredelay();
    r.pe = raw.preecho->load() > 0.5f;
    r.diff = (int)raw.diffusion->load();
    r.rl = (int)raw.rtlow->load();
    r.rh = (int)raw.rthigh->load();
    r.ro = (int)raw.rolloff->load();
    registers.store(index, r);

    // The register now holds what is playing, so it becomes the current one with no edits
    // outstanding.
    currentRegister = index;
    modified.store(false);
    publishSelection();

    // A store that did not reach the file says so; the register stays here and owed to the file.
    if (host.saveRegisters())
        flash({}, juce::String(index), 1200, true);
    else
        flash({}, kWriteFailedText, 1200);
}

void PanelModel::clearRegister(int index)
{
    if (index < 0 || index >= RegisterBank::kNumRegisters)
        return;
    registers.clear(index);
    // Clearing the current register does not change the sound: program, variation and parameters
    // stay, and only the link to the register is dropped.
    if (currentRegister == index)
        currentRegister = -1;
    publishSelection();

    if (host.saveRegisters())
        flash({}, "c" + juce::String(index), 1000);
    else
        flash({}, kWriteFailedText, 1000);
}
