// vorlanthus-render: renders audio offline through the Vorlanthus 2000 VST3 or LV2 bundle, loaded
// through JUCE's hosting of that format exactly as a DAW loads it. See printUsage for the options.
#include "CommandLine.h"
#include "DecayAnalysis.h"
#include "RenderPlot.h"
#include "processor/ParameterIds.h"
#include "tests/support/Environment.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#ifdef _WIN32
#include <io.h>
// Lets Progress ask on either platform whether a stream is a terminal.
#define VL_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define VL_ISATTY(f) isatty(fileno(f))
#endif

namespace
{
constexpr const char* kToolName = "vorlanthus-render";
// Default level under which the output counts as silent. render turns it into a linear gain, about
// 0.0000316.
constexpr double kSilenceDb = -90.0;
// An impulse response is measured down to here: its tail starts far below full scale, and the
// decay curves need a wide range below their start to stay straight.
constexpr double kImpulseSilenceDb = -150.0;
constexpr double kSilenceHoldSeconds = 1.0; // longer than the longest pre-delay
// Length of the fade-out put on a tail that had to be cut, 4800 samples at 48000 Hz.
constexpr double kCapFadeSeconds = 0.1;
constexpr float kImpulseLevel = 0.5f; // below the input soft clip, so the response stays linear

// A mistake in what the user typed; main prints it and exits with 2. It can also arise after the
// plug-in is loaded, since program numbers, parameter IDs and ranges can only be checked against
// the plug-in itself.
struct UsageError
{
    juce::String message;
};

// A failure of files or the plug-in rather than of the command line; main prints it and exits with
// 1.
struct RunError
{
    juce::String message;
};

// The parsed command line. An empty string means the option was not given. Settings keep the order
// they were typed in, because they are applied in that order.
struct Options
{
    juce::String input, output, plot, plugin, program;
    std::vector<std::pair<juce::String, juce::String>> settings;
    bool ir = false, list = false, floatOutput = false, quiet = false, help = false;
    double demoRate = 48000.0;
    int blockSize = 512;
};

void printUsage()
{
    // The three %s take the three kToolName arguments at the end. The text is a printf format, so
    // a literal percent sign in it must be doubled.
    std::printf(
        "Usage: %s [options] [INPUT] -o OUTPUT.wav\n"
        "       %s --ir [options] -o IR.wav [--plot PLOT.png]\n"
        "       %s --list\n"
        "\n"
        "Renders INPUT (WAV, AIFF or FLAC, mono or stereo) through Vorlanthus 2000 into a stereo WAV\n"
        "at the input's sample rate, letting the tail ring out until it stays below -90 dBFS (at most\n"
        "the plug-in's tail length). Without INPUT a short built-in demo signal is rendered.\n"
        "\n"
        "  -o, --output FILE   the WAV file to write\n"
        "  --program P         program as the panel shows it (4.8) or host program index (0-59)\n"
        "  --set ID=VALUE      set a parameter by ID to a plain value (repeatable), e.g. rtime=3.2,\n"
        "                      inmix=2 or inmix=\"L+R MONO\"; applied after --program\n"
        "  --float             write 32-bit float (default 24-bit)\n"
        "  --ir                render the impulse response (wet only unless outmix is set), plot\n"
        "                      the octave-band energy-decay curves and print each band's T30\n"
        "  --plot FILE         PNG for --ir (default: OUTPUT with .png)\n"
        "  --rate HZ           sample rate of the demo signal and of --ir (default 48000)\n"
        "  --block N           block size handed to the plug-in (default 512)\n"
        "  --plugin PATH       the VST3 or LV2 bundle (default ~/.vst3/Vorlanthus 2000.vst3; on\n"
        "                      Windows C:\\Program Files\\Common Files\\VST3\\Vorlanthus 2000.vst3);\n"
        "                      a bundle ending in .lv2 is loaded as LV2\n"
        "  --list              print the sixty programs and the parameters with their ranges\n"
        "  -q, --quiet         print nothing but errors\n"
        "  -h, --help          this text\n",
        kToolName, kToolName, kToolName);
}

// Reads the arguments left to right: a repeated --set adds to the list, while a repeated option
// with a single value replaces the earlier one. Checks that involve several options wait until
// after the loop, so the order of options does not matter there.
Options parseArguments(const juce::StringArray& args)
{
    Options o;
    // Takes the index by reference and moves it onto the value, so the loop does not read the
    // value as an option of its own. The value is not inspected: "-o --ir" makes "--ir" the output
    // name, which then fails the .wav check.
    auto valueOf = [&](int& i) -> juce::String
    {
        if (i + 1 >= args.size())
            throw UsageError{"option " + args[i] + " needs a value"};
        return args[++i];
    };
    for (int i = 0; i < args.size(); ++i)
    {
        // A lone "-" is not treated as an option; it falls through to the input file name.
        const auto& a = args[i];
        if (a == "-o" || a == "--output")
            o.output = valueOf(i);
        else if (a == "--plot")
            o.plot = valueOf(i);
        else if (a == "--plugin")
            o.plugin = valueOf(i);
        else if (a == "--program")
            o.program = valueOf(i);
        else if (a == "--set")
        {
            const auto s = valueOf(i);
            // Splits at the first equals sign, so "a=b=c" gives the ID "a" and the value "b=c". An
            // empty value passes here and is judged later by normalisedValueFor, which knows the
            // parameter.
            if (!s.contains("=") || s.upToFirstOccurrenceOf("=", false, false).trim().isEmpty())
                throw UsageError{"--set wants ID=VALUE, got \"" + s + "\""};
            o.settings.emplace_back(s.upToFirstOccurrenceOf("=", false, false).trim(),
                                    s.fromFirstOccurrenceOf("=", false, false).trim());
        }
        else if (a == "--rate")
        {
            const auto s = valueOf(i);
            o.demoRate = s.getDoubleValue();
            // The character test is needed because the conversion stops at the first character it
            // cannot use: "48000Hz" would read as 48000 and pass the range test. Empty text reads
            // as 0 and fails the range.
            if (!s.containsOnly("0123456789.") || o.demoRate < 8000.0 || o.demoRate > 384000.0)
                throw UsageError{"--rate wants a sample rate from 8000 to 384000 Hz, got \"" + s + "\""};
        }
        else if (a == "--block")
        {
            const auto s = valueOf(i);
            o.blockSize = s.getIntValue();
            // As with --rate, trailing text such as "512x" has to be refused explicitly, since it
            // would read as 512.
            if (!s.containsOnly("0123456789") || o.blockSize < 1 || o.blockSize > 65536)
                throw UsageError{"--block wants a block size from 1 to 65536, got \"" + s + "\""};
        }
        else if (a == "--float")
            o.floatOutput = true;
        else if (a == "--ir")
            o.ir = true;
        else if (a == "--list")
            o.list = true;
        else if (a == "-q" || a == "--quiet")
            o.quiet = true;
        else if (a == "-h" || a == "--help")
            o.help = true;
        else if (a.startsWith("-") && a != "-")
            throw UsageError{"unknown option " + a + " (see --help)"};
        else if (o.input.isEmpty())
            o.input = a;
        else
            throw UsageError{"more than one input file given (" + o.input + ", " + a + ")"};
    }
    // Help and the list need no output file, so they leave before the checks on files.
    if (o.help || o.list)
        return o;
    if (o.output.isEmpty())
        throw UsageError{"no output file given (-o OUTPUT.wav)"};
    if (!o.output.endsWithIgnoreCase(".wav"))
        throw UsageError{"the output file must end in .wav: " + o.output};
    if (o.ir && o.input.isNotEmpty())
        throw UsageError{"--ir renders its own impulse and takes no input file"};
    if (o.plot.isNotEmpty() && !o.ir)
        throw UsageError{"--plot only goes with --ir"};
    if (o.plot.isNotEmpty() && !o.plot.endsWithIgnoreCase(".png"))
        throw UsageError{"the plot file must end in .png: " + o.plot};
    return o;
}

juce::File absoluteFile(const juce::String& path)
{
    // A relative path is resolved against the working directory; an absolute one comes back as it
    // is.
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// --- the plug-in ---------------------------------------------------------------------------------

bool isLv2Bundle(const juce::File& bundle)
{
    return bundle.getFileExtension().equalsIgnoreCase(".lv2");
}

#if JUCE_PLUGINHOST_LV2
// JUCE's LV2 hosting reads every bundle in the per-user and system LV2 folders when it starts, and the
// first copy of a plug-in URI it meets wins: a bundle given afterwards with the same URI is ignored.
// So the format starts with the per-user folders pointing at an empty folder (they are found through
// the home variable), and the given bundle is then loaded explicitly.
std::unique_ptr<juce::AudioPluginFormat> makeLv2FormatWithoutUserBundles()
{
    // The name is chosen so that nothing exists there yet, so the recursive delete below does not
    // hit a folder that was there before.
    const auto emptyFolder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                 .getNonexistentChildFile("vorlanthus-render-lv2", "", false);
    emptyFolder.createDirectory();
    std::unique_ptr<juce::AudioPluginFormat> format;
    {
        // The braces limit the changed HOME to the constructor, which is where the bundles are
        // scanned. The variable is back before the folder is deleted and before the given bundle
        // is loaded.
        const testing_support::ScopedEnvironmentVariable home("HOME",
                                                              emptyFolder.getFullPathName().toStdString());
        format = std::make_unique<juce::LV2PluginFormat>();
    }
    emptyFolder.deleteRecursively();
    return format;
}

// The plug-in URIs a bundle's manifest names: the absolute URIs in angle brackets.
juce::StringArray urisInManifest(const juce::File& bundle)
{
    juce::StringArray uris;
    // The text is consumed from the left, one bracket pair at a time. A manifest that cannot be
    // read gives empty text and so an empty list.
    auto text = bundle.getChildFile("manifest.ttl").loadFileAsString();
    while (text.contains("<"))
    {
        text = text.fromFirstOccurrenceOf("<", false, false);
        const auto uri = text.upToFirstOccurrenceOf(">", false, false);
        // A name without a colon is relative to the bundle: from "<a:b> x <c.ttl>" only "a:b" is
        // kept. Vocabulary URIs in brackets get in as well, so a caller must test whether a URI
        // really is a plug-in.
        if (uri.contains(":") && !uri.startsWithIgnoreCase("file:"))
            uris.addIfNotAlreadyThere(uri);
        // If the closing bracket is missing this leaves empty text, so the loop still ends.
        text = text.fromFirstOccurrenceOf(">", false, false);
    }
    return uris;
}

// Why an LV2 bundle gave no plug-in: most often another installed copy of the same plug-in in a
// system folder, which the LV2 world read first.
juce::String whyLv2BundleIsNotLoadable(juce::AudioPluginFormat& format, const juce::File& bundle)
{
    // The bundle itself gave nothing, so each URI it names is put to the format again. A URI the
    // format can describe is therefore known to it from somewhere else, and the first such URI
    // decides the message.
    for (const auto& uri : urisInManifest(bundle))
    {
        juce::OwnedArray<juce::PluginDescription> installed;
        format.findAllTypesForFile(installed, uri);
        // Vocabulary URIs and plug-ins unknown to the format end here.
        if (installed.isEmpty())
            continue;
        juce::StringArray copies;
        const auto folders = format.getDefaultLocationsToSearch();
        for (int k = 0; k < folders.getNumPaths(); ++k)
        {
            // The raw string still has its leading "~", which is how the per-user folders are told
            // from the system ones.
            const auto folder = folders.getRawString(k);
            if (folder.startsWith("~"))
                continue; // not read, see makeLv2FormatWithoutUserBundles
            // Looks only at direct subfolders, and leaves out the bundle the user gave. When no
            // copy is found the message is still returned, without a list of paths.
            for (const auto& other :
                 juce::File(folder).findChildFiles(juce::File::findDirectories, false, "*.lv2"))
                if (other != bundle && urisInManifest(other).contains(uri))
                    copies.add(other.getFullPathName());
        }
        return "another installed copy of the plug-in <" + uri + "> takes its place" +
               (copies.isEmpty() ? juce::String() : " (" + copies.joinIntoString(", ") + ")") +
               "; LV2 hosts load the first copy they find in the system LV2 folders";
    }
    // Reached when the format knows none of the manifest's URIs, or when the manifest names none.
    return "it describes no plug-in that can be loaded";
}
#endif

std::unique_ptr<juce::AudioPluginFormat> formatFor(const juce::File& bundle)
{
#if JUCE_PLUGINHOST_LV2
    // The file extension alone decides. Whatever does not end in .lv2 goes to the VST3 format, as
    // does everything when LV2 hosting is not built in.
    if (isLv2Bundle(bundle))
        return makeLv2FormatWithoutUserBundles();
#endif
    return std::make_unique<juce::VST3PluginFormat>();
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::String& path, double sampleRate,
                                                      int blockSize)
{
    // Checks run from cheap to costly: the path, then the LV2 manifest, then the format's scan,
    // then the instance. Each failure throws a RunError with its own reason, so a caller gets a
    // usable instance or an exception, not a null pointer.
    const auto bundle = absoluteFile(path);
    if (!bundle.exists())
        throw RunError{"cannot load the plug-in: " + bundle.getFullPathName() + " does not exist"};

#if JUCE_PLUGINHOST_LV2
    // Said here, before the LV2 world prints its own complaints about the missing file.
    if (isLv2Bundle(bundle) && !bundle.getChildFile("manifest.ttl").existsAsFile())
        throw RunError{"cannot load the plug-in: " + bundle.getFullPathName() +
                       " is not a loadable LV2 bundle: it has no manifest.ttl"};
#endif
    auto format = formatFor(bundle);
    juce::OwnedArray<juce::PluginDescription> types;
    // A bundle may describe several plug-ins; the first one is the one instantiated below.
    format->findAllTypesForFile(types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        juce::String reason;
#if JUCE_PLUGINHOST_LV2
        // The same format object is asked for the reason, because it holds the result of the scan
        // that shut the bundle out.
        if (isLv2Bundle(bundle))
            reason = ": " + whyLv2BundleIsNotLoadable(*format, bundle);
#endif
        throw RunError{"cannot load the plug-in: " + bundle.getFullPathName() + " is not a loadable " +
                       format->getName() + " bundle" + reason};
    }

    juce::String error;
    auto instance = format->createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        throw RunError{"cannot load the plug-in " + bundle.getFullPathName() + ": " +
                       (error.isNotEmpty() ? error : juce::String("no instance"))};
    return instance;
}

// Translates what the host reports back to the plug-in's own ID, so that --set, the list and the
// settings line use one set of names whatever the format.
juce::String idForHostId(const juce::String& hostId)
{
    // A VST3 host sees the IDs as hashed numeric IDs, an LV2 host as URIs ending in them.
    for (const auto& parameter : parameterIds::kAll)
    {
        const juce::String id(parameter.id);
        // Both sides are compared as decimal text. In the suffix test the colon matters: "x:size"
        // matches "size", but "x:roomsize" does not.
        if (juce::String(juce::VST3ClientExtensions::convertJuceParameterId(id, true)) == hostId ||
            hostId.endsWith(":" + id))
            return id;
    }
    // An ID that matches nothing is passed through, so such a parameter can still be addressed by
    // the ID its host shows.
    return hostId;
}

// Looks first among parameters that carry an ID of their own, then among hosted ones, which keep
// theirs in a different class. Returns null for an unknown ID; the pointer belongs to the plug-in
// and is valid as long as that lives.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* p : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
            if (idForHostId(withId->getParameterID()) == id)
                return p;
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            if (idForHostId(hosted->getParameterID()) == id)
                return p;
    return nullptr;
}

juce::String parameterId(juce::AudioProcessorParameter& p)
{
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(&p))
        return idForHostId(hosted->getParameterID());
    // Without a hosted ID the position in the parameter list stands in, so the list has something
    // to print.
    return juce::String(p.getParameterIndex());
}

// Choices and switches have a handful of steps; everything else is a number.
bool isListParameter(juce::AudioProcessorParameter& p)
{
    // A discrete parameter with more than 16 steps counts as a number, so its values are typed as
    // plain values and not as step numbers or labels.
    return p.isDiscrete() && p.getNumSteps() <= 16;
}

// Turns typed text into the 0 to 1 value a host sets. A list parameter accepts a label or a step
// number; other parameters take a plain number that the plug-in itself converts. Unusable text
// throws a UsageError naming what is allowed.
float normalisedValueFor(juce::AudioProcessorParameter& p, const juce::String& id, const juce::String& text)
{
    if (isListParameter(p))
    {
        const int steps = p.getNumSteps();
        juce::StringArray labels;
        for (int k = 0; k < steps; ++k)
        {
            // Steps are spread evenly from 0 to 1: with four steps, step 2 is 2/3, about 0.667.
            const float v = float(k) / float(steps - 1);
            labels.add(p.getText(v, 64));
            // Labels are tried before step numbers. With the labels 2, 4 and 8, the text "2"
            // therefore picks step 0 and not step 2.
            if (labels[k].equalsIgnoreCase(text))
                return v;
        }
        if (text.containsOnly("0123456789") && text.isNotEmpty() && text.getIntValue() < steps)
            return float(text.getIntValue()) / float(steps - 1);
        throw UsageError{"--set " + id + "=" + text + ": the value must be 0 to " + juce::String(steps - 1) +
                         " or one of " + labels.joinIntoString(", ")};
    }

    const auto trimmed = text.trim();
    // The character test refuses "3s" and "nan", which a lenient conversion would turn into some
    // number. The finiteness test covers what it lets through, such as an exponent beyond the
    // range of a double.
    if (trimmed.isEmpty() || !trimmed.containsOnly("+-.0123456789eE") ||
        !std::isfinite(trimmed.getDoubleValue()))
        throw UsageError{"--set " + id + "=" + text + ": the value is not a number"};
    const float v = p.getValueForText(trimmed);
    // The plug-in clamps to its range; a value outside it is a mistake worth saying.
    const double wanted = trimmed.getDoubleValue();
    // The plug-in gives its range only as display text, so the limits are read back from the text
    // at both ends.
    const auto low = p.getText(0.0f, 64), high = p.getText(1.0f, 64);
    // An end shown as a word gives no number, and the check on that side is then skipped.
    auto numberIn = [](const juce::String& s) -> std::optional<double>
    {
        const auto t = s.trim();
        if (t.isEmpty() || !juce::String("+-.0123456789").containsChar(t[0]))
            return std::nullopt;
        return t.getDoubleValue();
    };
    const auto lowValue = numberIn(low), highValue = numberIn(high);
    // Display text is rounded, so a value right at the limit needs some slack, growing with its
    // size. Against an upper limit of 20, the value 20.001 passes (tolerance about 0.002) and
    // 20.01 is refused.
    const double tolerance = 1e-6 + 1e-4 * std::abs(wanted);
    if ((lowValue && wanted < *lowValue - tolerance) || (highValue && wanted > *highValue + tolerance))
        throw UsageError{"--set " + id + "=" + text + ": outside the range " + low + " to " + high};
    return v;
}

// Programs are found by the number the panel shows ("4.8 Infinite"): an LV2 host lists the presets
// in an order of its own, so a host index means the program's place in the panel's list.
int programIndexFor(juce::AudioPluginInstance& plugin, const juce::String& text)
{
    const int count = plugin.getNumPrograms();
    int index = -1;
    // The panel has ten programs to a bank, banks counted from 1 and programs from 0: "4.8" gives
    // (4 - 1) * 10 + 8 = 38, and "6.9" gives 59. The dot tells this form from a plain index.
    if (text.matchesWildcard("?.?", true) && text[0] >= '1' && text[0] <= '9' &&
        juce::CharacterFunctions::isDigit(text[2]))
        index = (text[0] - '1') * 10 + (text[2] - '0');
    else if (text.containsOnly("0123456789") && text.isNotEmpty() && text.length() <= 3)
        index = text.getIntValue();
    // Text in neither form leaves -1 and is refused here together with numbers past the end, such
    // as "7.0" (60) when there are sixty programs.
    if (index < 0 || index >= count)
        throw UsageError{"--program wants a program as the panel shows it (1.0 to 6.9) or an index 0 to " +
                         juce::String(count - 1) + ", got \"" + text + "\""};
    // Index 38 becomes "4.8 ", whichever way it was typed. The result of the search is the host's
    // own index, which may differ from 38.
    const auto label = juce::String(index / 10 + 1) + "." + juce::String(index % 10) + " ";
    for (int i = 0; i < count; ++i)
        if (plugin.getProgramName(i).startsWith(label))
            return i;
    // No program name starts with the number, so the place in the panel's list is used as the host
    // index.
    return index;
}

// The framework prints plain numbers with seven decimals; a list reads better without the zeros.
juce::String tidyNumber(const juce::String& text)
{
    const auto t = text.trim();
    // Text with units or words comes back untouched. So does a number without a dot, since
    // stripping zeros would turn "10" into "1".
    if (t.isEmpty() || !t.containsOnly("+-.0123456789") || !t.containsChar('.'))
        return text;
    // "3.2000000" becomes "3.200" and then "3.2"; "10.0000000" stops at "10." and loses the dot
    // last.
    auto tidy = juce::String(t.getDoubleValue(), 3);
    while (tidy.endsWithChar('0'))
        tidy = tidy.dropLastCharacters(1);
    return tidy.endsWithChar('.') ? tidy.dropLastCharacters(1) : tidy;
}

// The loaded plug-in with the choices made for it. The values are kept, not just applied once,
// because render has to set them again for LV2.
struct Host
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::String programName, settingsText;
    int programIndex = -1;                                                // -1: the plug-in's own
    // The pointers refer to parameters owned by the plug-in above, so replacing the plug-in makes
    // this list invalid.
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> values; // normalised
};

// Program first, then the parameters, so that the values edit the chosen program.
void setProgramAndValues(const Host& host)
{
    auto& plugin = *host.plugin;
    if (host.programIndex >= 0)
        plugin.setCurrentProgram(host.programIndex);
    // Values go in by list order, so when a parameter is set twice the later value stands.
    for (const auto& [parameter, value] : host.values)
        parameter->setValueNotifyingHost(value);
}

// Resolves the options against the plug-in and applies them; the host remembers them for later.
void applySettings(const Options& o, double sampleRate, Host& host)
{
    auto& plugin = *host.plugin;
    if (o.program.isNotEmpty())
        host.programIndex = programIndexFor(plugin, o.program);
    // A copy, because an impulse render may add a setting the user did not type.
    auto settings = o.settings;
    const bool mixSet = std::any_of(settings.begin(), settings.end(),
                                    [](auto& s) { return s.first == parameterIds::kOutmix; });
    // An impulse response is rendered wet only unless the user sets the mix. Going through the
    // same list as typed settings, the added value is checked, remembered and applied again like
    // them.
    if (o.ir && !mixSet)
        settings.insert(settings.begin(), {parameterIds::kOutmix, "10"});

    // All settings are resolved before the first is applied, so a wrong ID or value stops the run
    // before any setting reaches the plug-in.
    for (const auto& [id, value] : settings)
    {
        auto* p = findParameter(plugin, id);
        if (p == nullptr)
            throw UsageError{"--set: the plug-in has no parameter \"" + id + "\" (see --list)"};
        host.values.emplace_back(p, normalisedValueFor(*p, id, value));
    }
    setProgramAndValues(host);

    // An LV2 host hands the values to the plug-in with the audio, and hears back what a program set
    // the same way: one silent block delivers them both ways, and the render prepares afresh from
    // them, as it does from the values a VST3 host sets before preparing.
    if (plugin.getPluginDescription().pluginFormatName == "LV2")
    {
        plugin.setRateAndBufferSizeDetails(sampleRate, o.blockSize);
        plugin.prepareToPlay(sampleRate, o.blockSize);
        // Processing works in place, so the buffer needs room for the larger of the input and
        // output channel counts, and at least two.
        juce::AudioBuffer<float> silence(
            std::max(2, std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels())),
            o.blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        plugin.processBlock(silence, midi);
        plugin.releaseResources();
    }

    // Read only after the silent block, when an LV2 plug-in's answers to the program change have
    // arrived.
    host.programName = plugin.getProgramName(plugin.getCurrentProgram());
    // What the plug-in reports back, so the user sees the voicing that was rendered.
    juce::StringArray shown;
    for (auto* id : {parameterIds::kRtime, parameterIds::kSize, parameterIds::kPredelay,
                     parameterIds::kDiffusion, parameterIds::kOutmix})
        if (auto* p = findParameter(plugin, id))
            shown.add(juce::String(id) + " " + tidyNumber(p->getCurrentValueAsText()));
    // The user's own settings follow the five fixed ones. One that is already shown is not
    // repeated.
    for (const auto& [id, value] : settings)
        if (auto* p = findParameter(plugin, id);
            p != nullptr && !shown.joinIntoString("|").contains(id + " "))
            shown.add(id + " " + tidyNumber(p->getCurrentValueAsText()));
    host.settingsText = shown.joinIntoString(", ");
}

void printList(juce::AudioPluginInstance& plugin)
{
    std::printf("Programs (%d):\n", plugin.getNumPrograms());
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        std::printf("  %2d  %s\n", i, plugin.getProgramName(i).toRawUTF8());
    std::printf("\nParameters (%d):\n", plugin.getParameters().size());
    std::printf("  %-10s %-28s %-34s %s\n", "ID", "Name", "Range", "Now");
    for (auto* p : plugin.getParameters())
    {
        juce::String range;
        if (isListParameter(*p))
        {
            juce::StringArray labels;
            // The number before each label is the step number that --set accepts in place of the
            // label.
            for (int k = 0; k < p->getNumSteps(); ++k)
                labels.add(juce::String(k) + " " + p->getText(float(k) / float(p->getNumSteps() - 1), 64));
            range = labels.joinIntoString(", ");
        }
        else
        {
            const auto unit = p->getLabel();
            range = tidyNumber(p->getText(0.0f, 64)) + " to " + tidyNumber(p->getText(1.0f, 64)) +
                    (unit.isNotEmpty() ? " " + unit : "");
        }
        // The ID column holds the translated IDs, the ones --set looks parameters up by.
        std::printf("  %-10s %-28s %-34s %s\n", parameterId(*p).toRawUTF8(), p->getName(64).toRawUTF8(),
                    range.toRawUTF8(), tidyNumber(p->getCurrentValueAsText()).toRawUTF8());
    }
}

// --- signals -------------------------------------------------------------------------------------

// A few drum-like hits and a sustained chord, made here so no sample files ship with the tool.
juce::AudioBuffer<float> makeDemoSignal(double sampleRate)
{
    // Four seconds: hits in the first two, the chord from 2.0 to 3.6 s, then silence. At 48000 Hz
    // that is 192000 samples.
    const int length = int(std::lround(4.0 * sampleRate));
    juce::AudioBuffer<float> buffer(2, length);
    buffer.clear();
    const double twoPi = juce::MathConstants<double>::twoPi;
    // A fixed start value makes the noise, and with it the demo signal, the same on every run at a
    // given sample rate.
    juce::uint32 noiseState = 20260214u;
    auto noise = [&]
    {
        // Unsigned arithmetic wraps by definition. The upper 24 bits are kept, which a float holds
        // exactly, and scaled from 0..16777215 to -1 up to just below 1.
        noiseState = noiseState * 1664525u + 1013904223u;
        return float(noiseState >> 8) * (1.0f / 8388608.0f) - 1.0f;
    };

    struct Hit
    {
        double at;
        bool kick;
        float pan;
    };
    const Hit hits[] = {
        {0.0, true, 0.5f}, {0.5, false, 0.35f}, {1.0, true, 0.5f}, {1.25, false, 0.65f}, {1.5, false, 0.4f}};
    for (const auto& hit : hits)
    {
        const int start = int(hit.at * sampleRate);
        // A hit lasts at most 0.4 s, so the last one, at 1.5 s, is over before the chord begins.
        // The length test guards the end of the buffer.
        for (int i = 0; start + i < length && i < int(0.4 * sampleRate); ++i)
        {
            const double t = i / sampleRate;
            float s;
            if (hit.kick)
            {
                // The phase is the integral of a falling pitch, 50 + 60 * exp(-30 t) Hz: 110 Hz at
                // the start and about 53 Hz after 0.1 s. Multiplying the changing frequency by t
                // instead would give a different sweep.
                const double phase = twoPi * (50.0 * t + 60.0 * (1.0 - std::exp(-t * 30.0)) / 30.0);
                s = float(0.8 * std::sin(phase) * std::exp(-t * 9.0));
            }
            else
                s = float(0.45 * noise() * std::exp(-t * 28.0) +
                          0.25 * std::sin(twoPi * 190.0 * t) * std::exp(-t * 20.0));
            // Linear panning, with 1.2 as make-up gain: a centred hit goes to both sides at 0.6.
            // Samples are added, so overlapping hits sum.
            buffer.addSample(0, start + i, s * (1.0f - hit.pan) * 1.2f);
            buffer.addSample(1, start + i, s * hit.pan * 1.2f);
        }
    }

    // C major with an added ninth, soft attack and release, voices spread across the stereo field.
    const double chordStart = 2.0, chordLength = 1.6;
    const double notes[] = {130.81, 196.0, 261.63, 329.63, 293.66};
    for (int n = 0; n < int(std::size(notes)); ++n)
    {
        // The five notes sit at 0.2, 0.35, 0.5, 0.65 and 0.8 from left to right.
        const float pan = 0.2f + 0.15f * float(n);
        const int start = int(chordStart * sampleRate);
        for (int i = 0; start + i < length && i < int(chordLength * sampleRate); ++i)
        {
            const double t = i / sampleRate;
            // The smallest of the three wins: a 0.03 s rise, a flat top and a 0.25 s fall. At 1.5
            // s it is (1.6 - 1.5) / 0.25 = 0.4.
            const double env = std::min({1.0, t / 0.03, (chordLength - t) / 0.25});
            double s = 0;
            // Six harmonics weakened by the square of their number. The highest, 6 * 329.63 = 1978
            // Hz, stays below half of the lowest rate --rate accepts, so nothing aliases.
            for (int harmonic = 1; harmonic <= 6; ++harmonic)
                s += std::sin(twoPi * notes[n] * harmonic * t) / (harmonic * harmonic);
            const float v = float(0.07 * env * s);
            buffer.addSample(0, start + i, v * (1.0f - pan));
            buffer.addSample(1, start + i, v * pan);
        }
    }
    return buffer;
}

// What is fed to the plug-in. Its sample rate also sets the rate of the plug-in and of the written
// file, so nothing is resampled.
struct Source
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 48000.0;
    juce::String description;
};

// Picks the impulse, the demo or a file, in that order. Damaged or unsuitable files are refused
// here, so render can count on one or two channels and at least one sample.
Source readInput(const Options& o)
{
    Source source;
    if (o.ir)
    {
        source.sampleRate = o.demoRate;
        // One mono sample is the whole input, so everything rendered after it is tail.
        source.audio.setSize(1, 1);
        source.audio.setSample(0, 0, kImpulseLevel);
        source.description = "impulse";
        return source;
    }
    if (o.input.isEmpty())
    {
        source.sampleRate = o.demoRate;
        source.audio = makeDemoSignal(o.demoRate);
        source.description = "built-in demo signal";
        return source;
    }

    const auto file = absoluteFile(o.input);
    if (!file.existsAsFile())
        throw RunError{"cannot read the input " + file.getFullPathName() + ": no such file"};
    juce::AudioFormatManager formats;
    // The manager takes ownership of the formats registered with it.
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    formats.registerFormat(new juce::FlacAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        throw RunError{"cannot read the input " + file.getFullPathName() + ": not a WAV, AIFF or FLAC file"};
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw RunError{"cannot read the input " + file.getFullPathName() + ": " +
                       juce::String(reader->numChannels) + " channels (mono or stereo only)"};
    // The one-hour limit keeps sample counts within an int: an hour at 384000 Hz is 1382400000
    // samples, and the longest tail adds 7680000. The rate limits are those of --rate.
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0 || reader->lengthInSamples <= 0 ||
        reader->lengthInSamples > juce::int64(reader->sampleRate * 3600.0))
        throw RunError{"cannot read the input " + file.getFullPathName() +
                       ": unusable sample rate or length"};

    source.sampleRate = reader->sampleRate;
    source.audio.setSize(int(reader->numChannels), int(reader->lengthInSamples));
    if (!reader->read(&source.audio, 0, int(reader->lengthInSamples), 0, true, true))
        throw RunError{"cannot read the input " + file.getFullPathName() + ": the audio data is damaged"};
    source.description = file.getFileName();
    return source;
}

// --- rendering -----------------------------------------------------------------------------------

class Progress
{
public:
    // Drawing needs a terminal, because the bar redraws itself with carriage returns that would
    // fill a redirected log.
    explicit Progress(bool enabled) : enabled(enabled && VL_ISATTY(stderr)) {}

    void update(double inputFraction, double tailSeconds)
    {
        if (!enabled)
            return;
        // Nothing is drawn in the first second after construction; after that, redraws are at
        // least 100 ms apart.
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (now - startMs < 1000.0 || now - lastDrawMs < 100.0)
            return; // short renders stay quiet
        lastDrawMs = now;
        constexpr int width = 30;
        // Half of the input done gives 15 of 30 marks. The clamp keeps both string lengths from
        // going negative before they become size_t.
        const int filled = int(std::lround(juce::jlimit(0.0, 1.0, inputFraction) * width));
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(width - filled), '-').c_str(), int(inputFraction * 100.0));
        if (tailSeconds > 0)
            std::fprintf(stderr, "  tail %.1f s", tailSeconds);
        // The line has no newline to end it, so it is flushed explicitly.
        std::fflush(stderr);
        drawn = true;
    }

    void finish()
    {
        // Blanks the line with 60 spaces. The longest bar, with a 20.0 s tail, takes 50 columns.
        if (drawn)
            std::fprintf(stderr, "\r%60s\r", "");
    }

private:
    bool enabled;
    bool drawn = false;
    double startMs = juce::Time::getMillisecondCounterHiRes(), lastDrawMs = 0;
};

// The result of a render: stereo audio already trimmed, and the time spent in the processing loop
// without the loading of the plug-in.
struct Rendered
{
    juce::AudioBuffer<float> audio;
    bool tailCut = false; // the tail reached the plug-in's tail length without dying away
    double processingSeconds = 0;
};

// Agrees on a bus layout, prepares the plug-in and feeds it the input and then silence until the
// output has died away or the length limit is reached. The result is then trimmed. The host's
// settings must have been resolved by applySettings beforehand.
Rendered render(const Host& host, const Source& source, int blockSize, double silenceDb, bool showProgress)
{
    auto& plugin = *host.plugin;
    const double sr = source.sampleRate;
    const int inputChannels = source.audio.getNumChannels();

    auto layout = plugin.getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        throw RunError{"the plug-in has no audio input or output bus"};
    layout.inputBuses.getReference(0) =
        inputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::stereo();
    // A mono bus is tried only for mono input. If the plug-in refuses it, the stereo layout below
    // is used and the loop copies the single channel to both sides.
    const bool monoBus = inputChannels == 1 && plugin.setBusesLayout(layout);
    if (!monoBus)
    {
        layout.inputBuses.getReference(0) = juce::AudioChannelSet::stereo();
        if (!plugin.setBusesLayout(layout))
            throw RunError{"the plug-in accepts neither mono nor stereo input with stereo output"};
    }

    // Told before prepareToPlay, so the plug-in knows it runs offline when it sets itself up.
    plugin.setNonRealtime(true);
    plugin.setRateAndBufferSizeDetails(sr, blockSize);
    plugin.prepareToPlay(sr, blockSize);
    // JUCE's LV2 hosting makes a new instance of the plug-in on every prepare and hands it the control
    // values it held before the settings, so they are set again; they reach the plug-in with the first
    // block, as from any LV2 host.
    if (plugin.getPluginDescription().pluginFormatName == "LV2")
        setProgramAndValues(host);

    // The block is input and output at once, so it needs the larger channel count: two even for a
    // mono bus, since the output is stereo.
    const int busChannels = std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block(busChannels, blockSize);
    juce::MidiBuffer midi;

    const int inputLength = source.audio.getNumSamples();
    // A reported tail of 3.5 s is used as it is, one of 45 s or an infinite one is held to 20 s,
    // and a plug-in that reports 0 also gets the full 20 s.
    const double tailLimit = std::min(
        20.0, std::max(0.0, plugin.getTailLengthSeconds() > 0 ? plugin.getTailLengthSeconds() : 20.0));
    const int maxLength = inputLength + int(std::ceil(tailLimit * sr));
    const int holdSamples = int(kSilenceHoldSeconds * sr);
    // The -1000 is the level treated as zero gain. The default of -100 would turn the impulse
    // limit of -150 dB into 0, and as samples are compared with >=, even digital silence would
    // then count as loud.
    const float silence = juce::Decibels::decibelsToGain(float(silenceDb), -1000.0f);

    Rendered result;
    // Allocated at the longest possible length once, so the loop does not have to grow it.
    result.audio.setSize(2, maxLength);
    result.audio.clear();

    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    Progress progress(showProgress);

    // The input starts with the first block after preparing, as in a host: the plug-in plays its
    // settings from the first sample, so nothing runs ahead of it.
    int position = 0, lastLoud = -1;
    while (position < maxLength)
    {
        // The last block is shortened to end exactly at maxLength. Resizing it reuses the memory
        // already held.
        const int n = std::min(blockSize, maxLength - position);
        block.setSize(busChannels, n, false, false, true);
        block.clear();
        for (int c = 0; c < busChannels; ++c)
        {
            // On a stereo bus, mono input goes to both channels. On a mono bus only channel 0 is
            // filled, and the second channel, there for the output, stays cleared. Past the end of
            // the input the whole block stays silent.
            const int from = monoBus ? 0 : std::min(c, inputChannels - 1);
            if (position < inputLength && (c < inputChannels || !monoBus))
                block.copyFrom(c, 0, source.audio, from, position, std::min(n, inputLength - position));
        }
        plugin.processBlock(block, midi);

        for (int c = 0; c < 2; ++c)
        {
            result.audio.copyFrom(c, position, block, std::min(c, block.getNumChannels() - 1), 0, n);
            for (int i = 0; i < n; ++i)
                if (std::abs(block.getSample(std::min(c, block.getNumChannels() - 1), i)) >= silence)
                    lastLoud = std::max(lastLoud, position + i);
        }
        position += n;
        progress.update(double(std::min(position, inputLength)) / inputLength,
                        position > inputLength ? double(position - inputLength) / sr : 0.0);
        // The quiet stretch is counted from the later of the last loud sample and the end of the
        // input, so a pause inside the input does not end the render. With 48000 hold samples,
        // blocks of 512 and the last loud sample at 60000, it stops at 108032, the first block end
        // past 108000.
        if (position >= inputLength && position - std::max(lastLoud, inputLength - 1) > holdSamples)
            break;
    }
    result.processingSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    progress.finish();
    plugin.releaseResources();

    // Keep the input's length and whatever of the tail is above the silence threshold.
    result.tailCut = position >= maxLength && lastLoud >= maxLength - holdSamples;
    const int keep = result.tailCut ? maxLength : std::max(inputLength, lastLoud + 1);
    // Shortens the buffer while keeping its contents.
    result.audio.setSize(2, keep, true, false, true);
    if (result.tailCut)
    {
        // A straight ramp from 1 to 0 over the last 0.1 s, or over everything when less was kept,
        // so the cut does not click.
        const int fade = std::min(keep, int(kCapFadeSeconds * sr));
        for (int c = 0; c < 2; ++c)
            result.audio.applyGainRamp(c, keep - fade, fade, 1.0f, 0.0f);
    }
    return result;
}

// Written next to the target and renamed at the end, so a failure leaves no partial file.
void writeWav(const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate,
              bool floatSamples)
{
    // A sibling of the target is in the same folder, so the final move is a rename and not a copy
    // between disks.
    const auto temp = target.getSiblingFile(target.getFileName() + ".part");
    // A file output stream appends to an existing file, so a leftover from an interrupted run has
    // to go first.
    temp.deleteFile();
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temp);
        if (!stream->openedOk())
            throw RunError{"cannot write " + target.getFullPathName() + ": " +
                           stream->getStatus().getErrorMessage()};
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            stream.get(), sampleRate, juce::AudioChannelSet::stereo(), floatSamples ? 32 : 24, {}, 0));
        if (writer == nullptr)
        {
            // Without a writer the stream is still owned here. It must be closed before its file
            // can be deleted on Windows.
            stream.reset();
            temp.deleteFile();
            throw RunError{"cannot write " + target.getFullPathName() + ": no WAV writer for this format"};
        }
        stream.release(); // the writer owns it now
        // The flush is part of the test, because data may reach the disk only then. It is not
        // tried after a failed write.
        const bool ok =
            writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()) && writer->flush();
        // Destroying the writer finishes the file and closes the stream. Both the delete below and
        // the move after the block need it closed.
        writer.reset();
        if (!ok)
        {
            temp.deleteFile();
            throw RunError{"cannot write " + target.getFullPathName() + ": the disk refused the data"};
        }
    }
    if (!temp.moveFileTo(target))
    {
        temp.deleteFile();
        throw RunError{"cannot write " + target.getFullPathName()};
    }
}

juce::String bandName(double hz)
{
    // 250 is named in Hz and 4000 in kHz; the octave centres are whole numbers in either unit.
    return hz >= 1000.0 ? juce::String(hz / 1000.0, 0) + " kHz" : juce::String(int(hz)) + " Hz";
}

// Where the installer puts the bundle: the per-user folder on Linux, the system folder on Windows.
juce::String defaultPluginPath()
{
#ifdef _WIN32
    return juce::File::getSpecialLocation(juce::File::globalApplicationsDirectory)
        .getChildFile("Common Files\\VST3\\Vorlanthus 2000.vst3")
        .getFullPathName();
#else
    // Only builds the path; loadPlugin reports it if nothing is there.
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory)
        .getChildFile(".vst3/Vorlanthus 2000.vst3")
        .getFullPathName();
#endif
}

// Carries out one command from parsing to the summary and returns 0. Failures leave as UsageError
// or RunError for main to report. What can be checked cheaply comes before the plug-in is loaded
// and the audio rendered.
int run(const juce::StringArray& args)
{
    const auto options = parseArguments(args);
    if (options.help)
    {
        printUsage();
        return 0;
    }

    juce::String pluginPath = options.plugin;
    if (pluginPath.isEmpty())
        pluginPath = defaultPluginPath();

    // Read the input before loading the plug-in: a missing file is the more common mistake.
    std::optional<Source> source;
    // The source stays empty for --list, so code that uses it must come after the list branch has
    // returned.
    if (!options.list)
        source = readInput(options);

    const auto output = options.list ? juce::File() : absoluteFile(options.output);
    // Checked now, so that a long render is not lost to a mistyped folder.
    if (!options.list && !output.getParentDirectory().isDirectory())
        throw RunError{"cannot write " + output.getFullPathName() + ": the folder does not exist"};
    // Without --plot the picture goes beside the audio: "out/hall.wav" gives "out/hall.png".
    const auto plot =
        options.plot.isNotEmpty() ? absoluteFile(options.plot) : output.withFileExtension(".png");

    Host host;
    // The list needs no particular rate, so 48000 stands in when there is no source.
    host.plugin = loadPlugin(pluginPath, source ? source->sampleRate : 48000.0, options.blockSize);
    if (options.list)
    {
        printList(*host.plugin);
        return 0;
    }
    // Must come before render, which sets the resolved values again for LV2.
    applySettings(options, source->sampleRate, host);

    if (!options.quiet)
        std::printf("%s: %s\n", host.programName.toRawUTF8(), host.settingsText.toRawUTF8());
    // For an impulse response the render follows the tail down to -150 dB instead of -90 dB.
    auto rendered =
        render(host, *source, options.blockSize, options.ir ? kImpulseSilenceDb : kSilenceDb, !options.quiet);
    const double sr = source->sampleRate;

    if (options.ir)
    {
        // The impulse entered below full scale; report the response to a unit impulse.
        rendered.audio.applyGain(1.0f / kImpulseLevel);
        // The analysis works on the average of both channels, while the written file stays stereo.
        std::vector<float> mono(size_t(rendered.audio.getNumSamples()));
        for (int i = 0; i < rendered.audio.getNumSamples(); ++i)
            mono[size_t(i)] = 0.5f * (rendered.audio.getSample(0, i) + rendered.audio.getSample(1, i));
        // The impulse went in at sample 0, so the render starts where the analysis wants it to.
        // Pre-delay remains part of the measured curve.
        const auto bands = decay::analyseOctaveBands(mono, sr);

        // Plot first: if it cannot be written, neither file appears.
        const auto plotTemp = plot.getSiblingFile(plot.getFileName() + ".part");
        if (!writeDecayPlot(plotTemp, bands, sr,
                            "Vorlanthus 2000  " + host.programName + "  impulse response"))
        {
            plotTemp.deleteFile();
            throw RunError{"cannot write the plot " + plot.getFullPathName()};
        }
        try
        {
            // Written as 32-bit float whatever --float says: after the gain of 2 the response may
            // exceed full scale, and its tail is followed to levels below the smallest 24-bit
            // step.
            writeWav(output, rendered.audio, sr, true);
        }
        catch (...)
        {
            // The finished plot is removed as well when the audio cannot be written. Rethrowing
            // passes the original error on to main.
            plotTemp.deleteFile();
            throw;
        }
        if (!plotTemp.moveFileTo(plot))
        {
            plotTemp.deleteFile();
            throw RunError{"cannot write the plot " + plot.getFullPathName()};
        }
        if (!options.quiet)
        {
            std::printf("%s: impulse response at %g Hz\n", host.programName.toRawUTF8(), sr);
            std::printf("  Band      T30\n");
            for (const auto& band : bands)
            {
                // t30 gives NaN for a band whose curve does not fall to -35 dB, and printing that
                // as a number would mislead.
                if (std::isfinite(band.t30Seconds))
                    std::printf("  %-8s %5.2f s\n", bandName(band.centreHz).toRawUTF8(), band.t30Seconds);
                else
                    std::printf("  %-8s   n/a (no 35 dB decay)\n", bandName(band.centreHz).toRawUTF8());
            }
            std::printf("Wrote %s and %s\n", output.getFullPathName().toRawUTF8(),
                        plot.getFullPathName().toRawUTF8());
        }
    }
    else
    {
        writeWav(output, rendered.audio, sr, options.floatOutput);
        if (!options.quiet)
            std::printf("%s: %s -> %s (%.2f s at %g Hz%s)\n", host.programName.toRawUTF8(),
                        source->description.toRawUTF8(), output.getFullPathName().toRawUTF8(),
                        rendered.audio.getNumSamples() / sr, sr,
                        rendered.tailCut ? ", tail cut at the plug-in's tail length" : "");
    }
    if (!options.quiet)
    {
        // Counts the kept audio, tail included: 24 s made in 0.5 s is 48x. The lower bound on the
        // time prevents a division by zero.
        const double audioSeconds = rendered.audio.getNumSamples() / sr;
        std::printf("Real-time factor: %.1fx (%.2f s of audio in %.2f s)\n",
                    audioSeconds / std::max(rendered.processingSeconds, 1e-6), audioSeconds,
                    rendered.processingSeconds);
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    // The list is passed on without the program name, so parseArguments starts at the first real
    // argument.
    const auto given = commandline::utf8Arguments(argc, argv);
    for (size_t i = 1; i < given.size(); ++i)
        args.add(juce::String::fromUTF8(given[i].c_str()));

    // Lives until main returns, so the plug-in, which run owns, is gone before JUCE shuts down.
    juce::ScopedJuceInitialiser_GUI juce;
    // The two error types decide the exit status, 2 for a wrong command line and 1 for a failed
    // run, so scripts can tell them apart.
    try
    {
        return run(args);
    }
    catch (const UsageError& e)
    {
        std::fprintf(stderr, "%s: error: %s\n", kToolName, e.message.toRawUTF8());
        return 2;
    }
    catch (const RunError& e)
    {
        std::fprintf(stderr, "%s: error: %s\n", kToolName, e.message.toRawUTF8());
        return 1;
    }
}
