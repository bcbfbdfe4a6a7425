// The front-panel model: programs and variations, the keypad, the displays, the push buttons and
// the encoders.
#include "VorlanthusProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// No panel deadline is ever set further ahead than this (the longest is the version display,
// 1600 ms after RESET).
constexpr juce::int32 kLongestPanelDelayMs = 2000;

// True while a deadline of the 32-bit millisecond counter lies ahead of now. The signed difference
// keeps this right across the counter's wrap; requiring it to be no further ahead than any deadline
// is ever set keeps the initial 0 and deadlines long past from counting as pending once the counter
// is half a range beyond them.
bool deadlinePending(juce::uint32 deadline, juce::uint32 now)
{
    const auto remaining = (juce::int32)(deadline - now);
    return remaining > 0 && remaining <= kLongestPanelDelayMs;
}

const vl::ProgramDef& programDef(int index)
{
    return vl::kPrograms[juce::jlimit(0, vl::kNumPrograms - 1, index)];
}

// Longest finite reverb time a program allows at size s.
float rtLimit(const vl::ProgramDef& p, int s)
{
    const float natural = (float)s * p.rtPerSize + (p.kind == vl::Inverse ? 0.1f : 0.0f);
    return std::min(p.rtMax, std::max(p.rtMin, natural));
}

// Largest pre-delay a size leaves room for.
int predelayCap(int s)
{
    return juce::jlimit(200, 999, 999 - 9 * s);
}

// The reverb-time grid: tenths below 10 s, whole seconds above, 99 for Infinite.
float snapReverbTime(float x)
{
    if (x >= 98.5f)
        return 99.0f;
    if (x < 9.95f)
        return (float)(int)(x * 10.0f + 0.5f) / 10.0f;
    return (float)(int)(x + 0.5f);
}

juce::String reverbTimeDigits(float r)
{
    if (r >= 98.5f)
        return "In";
    if (r < 9.95f)
    {
        const int tenths = (int)std::lround(r * 10.0f);
        return juce::String(tenths / 10) + "." + juce::String(tenths % 10);
    }
    return juce::String((int)std::lround(r));
}

int digitValue(const juce::String& key)
{
    if (key.length() != 1)
        return -1;
    const auto c = key[0];
    return c >= '0' && c <= '9' ? (int)(c - '0') : -1;
}
} // namespace

void VorlanthusProcessor::applySelection(int newProgram, int newVariation, const Register& voicing)
{
    // The processor's own parameter writes are not edits.
    loadingGuard.exchange(true);
    program = juce::jlimit(0, vl::kNumPrograms - 1, newProgram);
    variation = juce::jlimit(0, vl::kNumVariations - 1, newVariation);
    engineProgram.exchange(program);
    setParam("size", (float)voicing.size);
    setParam("rtime", voicing.rt);
    setParam("predelay", (float)voicing.pd);
    setParam("preecho", voicing.pe ? 1.0f : 0.0f);
    setParam("diffusion", (float)voicing.diff);
    setParam("rtlow", (float)voicing.rl);
    setParam("rthigh", (float)voicing.rh);
    setParam("rolloff", (float)voicing.ro);
    loadingGuard.exchange(false);
}

void VorlanthusProcessor::loadVariation(int newProgram, int newVariation)
{
    const int p = juce::jlimit(0, vl::kNumPrograms - 1, newProgram);
    const int v = juce::jlimit(0, vl::kNumVariations - 1, newVariation);
    const auto& stored = vl::kPrograms[p].variations[v];
    Register voicing;
    voicing.size = stored.size;
    voicing.rt = stored.rt;
    voicing.pd = stored.predelay;
    voicing.pe = stored.preecho;
    voicing.diff = stored.diffusion;
    voicing.rl = stored.rtLow;
    voicing.rh = stored.rtHigh;
    voicing.ro = stored.rolloff;
    applySelection(p, v, voicing);

    currentRegister = -1;
    modified.exchange(false);
    updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

int VorlanthusProcessor::getNumPrograms()
{
    return vl::kNumPrograms * vl::kNumVariations;
}

int VorlanthusProcessor::getCurrentProgram()
{
    return program * vl::kNumVariations + variation;
}

void VorlanthusProcessor::setCurrentProgram(int index)
{
    if (index < 0 || index >= getNumPrograms() || index == getCurrentProgram())
        return;
    loadVariation(index / vl::kNumVariations, index % vl::kNumVariations);
}

const juce::String VorlanthusProcessor::getProgramName(int index)
{
    if (index < 0 || index >= getNumPrograms())
        return {};
    const int p = index / vl::kNumVariations;
    const int v = index % vl::kNumVariations;
    return juce::String(p + 1) + "." + juce::String(v) + " " + vl::kPrograms[p].variations[v].name;
}

void VorlanthusProcessor::changeProgramName(int, const juce::String&) {}

void VorlanthusProcessor::handleAsyncUpdate()
{
    if (!programStepPending.exchange(false))
        return;
    // A step requested while switched off is dropped, not kept for later.
    if (rawPower->load() < 0.5f)
        return;
    programStep();
}

void VorlanthusProcessor::programStep()
{
    if (rawPower->load() < 0.5f)
        return;

    auto isUsed = [this](int i) { return i >= 0 && i < kNumRegisters && registers[(size_t)i].used; };

    int lowestUsed = -1;
    for (int i = 0; i < kNumRegisters && lowestUsed < 0; ++i)
        if (isUsed(i))
            lowestUsed = i;

    if (lowestUsed < 0)
    {
        flashProgramText = {};
        flashRegisterText = "E-";
        flashUntilMs = panelClock() + 900;
        return;
    }

    int target = lowestUsed;
    if (isUsed(currentRegister))
    {
        if (isUsed(currentRegister + 1))
            target = currentRegister + 1;
        else
        {
            // Wrap to the start of the unbroken run of stored registers the current one belongs to.
            target = currentRegister;
            while (isUsed(target - 1))
                --target;
        }
    }
    recallRegister(target);
}

void VorlanthusProcessor::pressKey(const juce::String& key)
{
    if (rawPower->load() < 0.5f)
        return;
    // Keys are refused during the lamp test and for 600 ms after it.
    if (deadlinePending(lampTestUntilMs + 600, panelClock()))
        return;

    const juce::uint32 now = panelClock();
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
            if (d >= 1 && d <= vl::kNumPrograms)
            {
                loadVariation(d - 1, 0);
                enter(VariationEntry);
            }
            else
            {
                flashProgramText = "E";
                flashRegisterText = {};
                flashUntilMs = now + 900;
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
        default: // Idle, VariationEntry, DotEntry
            loadVariation(program, d);
            keyMode = Idle;
            break;
        }
    }
}

VorlanthusProcessor::Display VorlanthusProcessor::composeDisplay(juce::uint32 nowMs) const
{
    Display d;
    if (rawPower->load() < 0.5f)
    {
        d.powerOff = true;
        return d;
    }

    if (deadlinePending(lampTestUntilMs, nowMs))
    {
        d.programText = d.registerText = d.rtText = d.sizeText = "8.8.";
        d.predelayText = "8.8.8.";
        d.leds.fill(true);
        d.mixIndex = -1;
        d.lampTest = true;
        return d;
    }

    if (deadlinePending(versionUntilMs, nowMs))
    {
        d.programText = "1.3";
        d.registerText = d.rtText = d.sizeText = "  ";
        d.predelayText = "   ";
        return d;
    }

    const bool promptPhase = (nowMs / 250) % 2 == 0;
    const juce::String programNumber(program + 1);

    d.programText = programNumber + "." + juce::String(variation);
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
    default:
        break;
    }

    if (deadlinePending(flashUntilMs, nowMs))
    {
        if (flashProgramText.isNotEmpty())
            d.programText = flashProgramText;
        if (flashRegisterText.isNotEmpty())
            d.registerText = deadlinePending(flashBlinkUntilMs, nowMs) && !promptPhase ? juce::String("  ")
                                                                                       : flashRegisterText;
    }

    d.predelayText = juce::String(effPredelay()).paddedLeft('0', 3);
    d.rtText = reverbTimeDigits(effRT());
    d.sizeText = juce::String(effSize()).paddedLeft(' ', 2);

    auto choice = [](const std::atomic<float>* raw) { return juce::jlimit(0, 2, (int)raw->load()); };
    d.leds[0] = rawPreecho->load() > 0.5f;
    d.leds[(size_t)(3 - choice(rawDiffusion))] = true;
    d.leds[(size_t)(4 + choice(rawRtLow))] = true;
    d.leds[(size_t)(7 + choice(rawRtHigh))] = true;
    d.leds[(size_t)(10 + choice(rawRolloff))] = true;
    d.mixIndex = (int)rawInMix->load();
    return d;
}

void VorlanthusProcessor::cycleButton(const juce::String& name)
{
    if (rawPower->load() < 0.5f)
        return;

    if (name == "PREECHO")
    {
        setParam("preecho", rawPreecho->load() > 0.5f ? 0.0f : 1.0f);
        return;
    }

    struct StepButton
    {
        const char* name;
        const char* paramId;
        int step;
    };
    static constexpr StepButton kStepButtons[] = {
        {"DIFFUSION", "diffusion", 1}, {"RT_LOW", "rtlow", 1},  {"RT_HIGH", "rthigh", 1},
        {"ROLLOFF", "rolloff", 1},     {"MIX_UP", "inmix", -1}, {"MIX_DOWN", "inmix", 1},
    };
    for (const auto& b : kStepButtons)
    {
        if (name != b.name)
            continue;
        const int current = (int)parameters.getRawParameterValue(b.paramId)->load();
        setParam(b.paramId, (float)((current + b.step + 3) % 3));
        return;
    }
}

void VorlanthusProcessor::turnEncoder(int which, int detents)
{
    if (rawPower->load() < 0.5f || detents == 0)
        return;

    const auto& p = programDef(program);

    if (which == 0)
    {
        const auto v = (std::int64_t)effPredelay() + detents;
        setParam("predelay", (float)juce::jlimit<std::int64_t>(0, predelayCap(effSize()), v));
        return;
    }

    if (which == 1)
    {
        float r = effRT();
        const float limit = rtLimit(p, effSize());
        // A wide unsigned range so that the most negative int turns as far as any other.
        const auto steps = (std::uint32_t)(detents > 0 ? detents : -(std::int64_t)detents);
        for (std::uint32_t i = 0; i < steps; ++i)
        {
            const float before = r;
            if (detents > 0)
            {
                if (r >= 98.5f)
                    break;
                if (r >= limit - 0.001f)
                {
                    if (p.infiniteAllowed)
                        r = 99.0f;
                    break;
                }
                r += r < 9.95f ? 0.1f : 1.0f;
                r = snapReverbTime(std::min(r, limit));
            }
            else
            {
                if (r >= 98.5f)
                    r = limit;
                else
                {
                    r -= r <= 10.05f ? 0.1f : 1.0f;
                    r = snapReverbTime(std::max(r, p.rtMin));
                }
            }
            // Further detents cannot move a value that stopped at a limit.
            if (juce::exactlyEqual(r, before))
                break;
        }
        setParam("rtime", r);
        return;
    }

    const auto wanted = (std::int64_t)effSize() + detents;
    const int s = wanted < p.sizeMin ? p.sizeMin : (int)std::min<std::int64_t>(wanted, p.sizeMax);
    setParam("size", (float)s);

    const float limit = rtLimit(p, s);
    const float rawRt = rawRtime->load();
    if (!(rawRt >= 98.5f && p.infiniteAllowed) && rawRt > limit)
        setParam("rtime", limit);
    if (rawPredelay->load() > (float)predelayCap(s))
        setParam("predelay", (float)predelayCap(s));
}
