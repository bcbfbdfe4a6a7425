// Renders the front panel for a given program or saved state and scale into a PNG, without a display.
#include "CommandLine.h"
#include "editor/VorlanthusEditor.h"
#include "processor/ParameterIds.h"
#include "processor/VorlanthusProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
// Printed to stderr when parse refuses the arguments. The exit status is 2 for bad arguments,
// including an unknown hover ID or a crop outside the panel, and 1 when a file can't be read or
// written.
const char* const kUsage =
    "usage: vorlanthus-snapshot [options] OUTPUT.png\n"
    "  --program P.V     program 1-6 and variation 0-9 as on the display, e.g. 3.4 (default 1.0)\n"
    "  --state FILE      restore a saved plug-in state (a host's binary state chunk) first\n"
    "  --scale S         editor scale 0.443 to 2 (default 1)\n"
    "  --desktop-scale D device pixels per editor pixel, as on a desktop scaled by D (default 1;\n"
    "                    2 for a 2x desktop): the picture is D times as wide\n"
    "  --peak DB         input peak of both channels in dB full scale, for the meters\n"
    "  --lamp-test       show the lamp test\n"
    "  --power-off       show the unit switched off\n"
    "  --press LABEL     show a keypad key or square button pressed, e.g. PGM or DIFFUSION\n"
    "  --hover ID        rest the pointer on a knob, fader or trim so that its value shows:\n"
    "                    predelay, rtime, size, inlevel, outmix, trimL or trimR\n"
    "  --crop X,Y,W,H    keep only this rectangle of the panel, in art units (the panel spans\n"
    "                    4,70 to 2036,681)\n";

// An empty string, an empty crop or a default File means the option was not given, and main tests
// for exactly that before it acts.
struct Options
{
    juce::String program, stateFile, press, hover;
    // After a successful parse this holds either nothing or exactly four numbers: x, y, width and
    // height in art units.
    juce::Array<float> crop;
    float scale = 1.0f, desktopScale = 1.0f;
    // hasPeak is kept apart from peakDb because 0 dB is a valid peak and so can't stand for "not
    // given".
    bool hasPeak = false, lampTest = false, powerOff = false;
    float peakDb = 0.0f;
    juce::File output;
};

// Fills options from left to right. An unknown option, a missing value or a second output name
// makes it return false.
bool parse(const juce::StringArray& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Guards every ++i below. An option that needs a value but comes last matches none of its
        // branches, falls through to the final else and is refused.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--program" && hasValue)
            options.program = args[++i];
        else if (arg == "--state" && hasValue)
            options.stateFile = args[++i];
        else if (arg == "--scale" && hasValue)
            options.scale = args[++i].getFloatValue();
        else if (arg == "--desktop-scale" && hasValue)
            options.desktopScale = args[++i].getFloatValue();
        else if (arg == "--peak" && hasValue)
        {
            options.hasPeak = true;
            options.peakDb = args[++i].getFloatValue();
        }
        else if (arg == "--press" && hasValue)
            options.press = args[++i];
        else if (arg == "--hover" && hasValue)
            options.hover = args[++i];
        else if (arg == "--crop" && hasValue)
        {
            // The numbers are appended, so "10,80,200,100" gives four entries, while a second
            // --crop would bring the count to eight and be refused.
            for (const auto& number : juce::StringArray::fromTokens(args[++i], ",", {}))
                options.crop.add(number.getFloatValue());
            if (options.crop.size() != 4)
                return false;
        }
        else if (arg == "--lamp-test")
            options.lampTest = true;
        else if (arg == "--power-off")
            options.powerOff = true;
        else if (!arg.startsWith("--") && options.output == juce::File())
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile(arg);
        else
            return false;
    }
    return options.output != juce::File() && options.scale > 0.0f && options.desktopScale >= 1.0f &&
           options.desktopScale <= 4.0f;
}

// Builds an event at an art point, converted to editor coordinates at the editor's current scale.
// The editor is both the event component and the originator, so the position needs no further
// translation.
juce::MouseEvent mouseEventAt(VorlanthusEditor& editor, float artX, float artY)
{
    const auto point = layout::editorFromArt(artX, artY, editor.getScale());
    const juce::Point<float> position(point.x, point.y);
    const auto time = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &editor, &editor, time, position, time, 1, false);
}

// The art point of a knob, fader cap or trim by its parameter ID; false for any other ID.
bool controlPoint(const juce::String& id, const RawParameters& raw, layout::Point& point)
{
    // These must stay in the order of layout::knobs, since the same index is used for both.
    const char* const knobIds[] = {parameterIds::kPredelay, parameterIds::kRtime, parameterIds::kSize};
    for (size_t i = 0; i < layout::knobs.size(); ++i)
        if (id == knobIds[i])
            point = layout::knobs[i];
    // A fader cap travels with its parameter, so its y comes from the present value; state and
    // program must be applied before this is called. A knob ID matches none of these branches and
    // reaches the final else, which returns true for the point set by the loop.
    if (id == parameterIds::kInlevel)
        point = {layout::kInputLevelFaderX, layout::capY(raw.inlevel->load())};
    else if (id == parameterIds::kOutmix)
        point = {layout::kOutputMixFaderX, layout::capY(raw.outmix->load())};
    else if (id == parameterIds::kTrimL)
        point = layout::trimL;
    else if (id == parameterIds::kTrimR)
        point = layout::trimR;
    else
        return id == parameterIds::kPredelay || id == parameterIds::kRtime || id == parameterIds::kSize;
    return true;
}

// A click, as the panel would receive it, at the centre of a key or button.
void press(VorlanthusEditor& editor, const juce::String& label)
{
    // Keys are searched before buttons, so a label found in both would press the key. The match is
    // exact, including case.
    for (const auto* table : {&layout::keys[0], &layout::buttons[0]})
    {
        const size_t count = table == &layout::keys[0] ? layout::keys.size() : layout::buttons.size();
        for (size_t i = 0; i < count; ++i)
            if (label == table[i].name)
            {
                const auto point = layout::editorFromArt(table[i].rect.centreX(), table[i].rect.centreY(),
                                                         editor.getScale());
                auto source = juce::Desktop::getInstance().getMainMouseSource();
                const juce::Point<float> position(point.x, point.y);
                const auto time = juce::Time::getCurrentTime();
                juce::MouseEvent event(source, position, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor,
                                       time, position, time, 1, false);
                // No mouseUp follows, so the key is still held down when the picture is taken.
                editor.mouseDown(event);
                return;
            }
    }
}
} // namespace

int main(int argc, char* argv[])
{
    juce::StringArray args;
    const auto given = commandline::utf8Arguments(argc, argv);
    for (size_t i = 1; i < given.size(); ++i)
        args.add(juce::String::fromUTF8(given[i].c_str()));

    Options options;
    if (!parse(args, options))
    {
        std::cerr << kUsage;
        return 2;
    }

    // Declared before the processor and editor so that it is destroyed after them; both need
    // JUCE's message manager running.
    juce::ScopedJuceInitialiser_GUI juce;
    VorlanthusProcessor processor;
    // One frozen moment: the picture shows the panel as of the instant it was composed.
    auto frozenMs = juce::Time::getMillisecondCounter();
    // The clock reads frozenMs by reference, so a later change to the variable moves the model's
    // time on.
    processor.getModel().setClock([&frozenMs] { return frozenMs; });

    if (options.stateFile.isNotEmpty())
    {
        juce::MemoryBlock state;
        if (!juce::File::getCurrentWorkingDirectory().getChildFile(options.stateFile).loadFileAsData(state))
        {
            std::cerr << "cannot read " << options.stateFile << "\n";
            return 1;
        }
        processor.setStateInformation(state.getData(), (int)state.getSize());
    }
    if (options.program.isNotEmpty())
    {
        // "3.4" gives program 3 and variation 4. Without a dot the variation part is empty and
        // reads as 0, so "3" means 3.0; "3.45" gives variation 45 and is refused.
        const int programNumber = options.program.upToFirstOccurrenceOf(".", false, false).getIntValue();
        const int variation = options.program.fromFirstOccurrenceOf(".", false, false).getIntValue();
        if (programNumber < 1 || programNumber > 6 || variation < 0 || variation > 9)
        {
            std::cerr << "program must be 1.0 to 6.9\n";
            return 2;
        }
        // The model counts programs from 0, so 3.4 is loaded as (2, 4). This comes after the state
        // is restored, so a program given with --state is loaded on top of it.
        processor.getModel().loadVariation(programNumber - 1, variation);
    }
    if (options.powerOff)
        processor.setParam(parameterIds::kPower, 0.0f);

    processor.setUiScale(options.scale);
    VorlanthusEditor editor(processor);

    if (options.lampTest)
        processor.getModel().pressReset();
    if (options.hasPeak)
    {
        // Played through the audio path, which publishes it to the meters; the input-level ramp
        // settles first.
        constexpr int kBlock = 4096;
        // Full scale, 0 dB, becomes a gain of 1 and -20 dB becomes 0.1; -200 dB or less becomes 0.
        const float peak = juce::Decibels::decibelsToGain(options.peakDb, -200.0f);
        processor.prepareToPlay(44100.0, kBlock);
        juce::AudioBuffer<float> block(2, kBlock);
        juce::MidiBuffer midi;
        // The first block is silent and lasts 4096 / 44100 s, about 93 ms.
        block.clear();
        processor.processBlock(block, midi);
        // A constant level makes every sample equal to the peak, whichever samples a meter looks
        // at.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(block.getWritePointer(c), peak, kBlock);
        processor.processBlock(block, midi);
    }
    if (options.press.isNotEmpty())
        press(editor, options.press);
    if (options.hover.isNotEmpty())
    {
        layout::Point point{};
        if (!controlPoint(options.hover, processor.getRawParameters(), point))
        {
            std::cerr << "no knob, fader or trim " << options.hover << "\n";
            return 2;
        }
        editor.mouseMove(mouseEventAt(editor, point.x, point.y));
        // The clock moves on only after the pointer has arrived, so the full hover delay has
        // passed by the time tick runs.
        frozenMs += ValueReadout::kHoverDelayMs;
    }

    editor.tick(); // compose the displays and place the knobs

    auto area = editor.getLocalBounds();
    if (!options.crop.isEmpty())
    {
        const auto topLeft = layout::editorFromArt(options.crop[0], options.crop[1], editor.getScale());
        // Width and height become the opposite corner: 100,100,50,20 spans 100,100 to 150,120 in
        // art units.
        const auto bottomRight = layout::editorFromArt(options.crop[0] + options.crop[2],
                                                       options.crop[1] + options.crop[3], editor.getScale());
        // Rounds outward to whole pixels, then clips to the editor, so a crop that is partly
        // outside keeps the part inside.
        area = area.getIntersection(
            juce::Rectangle<float>::leftTopRightBottom(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y)
                .getSmallestIntegerContainer());
        if (area.isEmpty())
        {
            std::cerr << "the crop lies outside the panel\n";
            return 2;
        }
    }
    // The area is in editor pixels and the image in device pixels: 400 wide at a desktop scale of
    // 2 gives 800.
    const auto image = editor.createComponentSnapshot(area, true, options.desktopScale);
    // FileOutputStream writes at the end of an existing file, so without this the new PNG would
    // follow the old bytes.
    options.output.deleteFile();
    juce::FileOutputStream stream(options.output);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream(image, stream))
    {
        std::cerr << "cannot write " << options.output.getFullPathName() << "\n";
        return 1;
    }
    std::cout << options.output.getFullPathName() << " " << image.getWidth() << " x " << image.getHeight()
              << "\n";
    return 0;
}
