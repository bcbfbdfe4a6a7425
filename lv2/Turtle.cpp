// The LV2 bundle's Turtle files, written from the processor at build time.
#include "lv2/Turtle.h"

#include "format/HostParameters.h"
#include "lv2/Lv2Ports.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace lv2turtle
{
namespace
{
// Turtle string literal: quotes and backslashes escaped.
juce::String quoted(const juce::String& text)
{
    // Backslashes go first. The other way round, the backslash added before a quote would itself
    // be doubled, and the quote would end the literal early.
    return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

juce::String uri(const juce::String& text)
{
    return "<" + text + ">";
}

// The LV2 unit of a parameter, where one fits its label (reverb times read in seconds).
juce::String unitFor(const juce::RangedAudioParameter& parameter)
{
    const auto label = parameter.getLabel();
    if (label == "ms")
        return "units:ms";
    if (label == "m")
        return "units:m";
    if (label == "dB")
        return "units:db";
    if (parameter.getParameterID() == parameterIds::kRtime)
        return "units:s";
    return {};
}

// A choice's label as LV2 hosts get it. A whole factor keeps its decimal ("x1.0"): Ardour keys its
// list of choices by comparing labels as numbers, whole part first, and takes "x1" and "x1.5" for
// the same label, dropping one. The processor's own texts stay as they are.
juce::String choiceLabel(const juce::String& text)
{
    const bool wholeFactor =
        text.startsWith("x") && text.length() > 1 && text.substring(1).containsOnly("0123456789");
    return wholeFactor ? text + ".0" : text;
}

// describeControlPort() tests both the step and the start of a range with this: a step of 1 from
// 0.5 gives 0.5, 1.5 and so on, which is no integer port.
bool isWholeNumber(float value)
{
    return juce::exactlyEqual(std::floor(value), value);
}

// A parameter value as the shortest number that the parameter takes as the same value.
juce::String plainNumber(const juce::RangedAudioParameter& parameter, float normalised)
{
    const float plain = parameter.convertFrom0to1(normalised);
    char text[64];
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf(text, sizeof(text), "%.*g", digits, (double)plain);
        if (std::strchr(text, 'e') != nullptr)
            continue;
        const float candidate = std::strtof(text, nullptr);
        const auto& range = parameter.getNormalisableRange();
        if (candidate >= range.start && candidate <= range.end &&
            HostParameters::sameSetting(parameter.convertTo0to1(candidate), normalised))
            return number(candidate);
    }
    return number(plain);
}

// Each of the four texts starts with this block, because a prefix holds only within the file that
// declares it.
const char* kPrefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                        "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                        "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                        "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                        "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                        "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
                        "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                        "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                        "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                        "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                        "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                        "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                        "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                        "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                        "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

juce::String describeManifest(juce::AudioProcessor& processor, const juce::String& binaryName)
{
    // The name becomes a relative URI, so characters such as spaces must be escaped: My Plug.so
    // turns into My%20Plug.so.
    const auto binary = uri(juce::URL::addEscapeChars(binaryName, false));
    juce::String s = kPrefixes;
    s << uri(lv2ports::kPluginUri) << "\n"
      << "\ta lv2:Plugin ;\n"
      << "\tlv2:binary " << binary << " ;\n"
      << "\trdfs:seeAlso <dsp.ttl> .\n\n";
    // describePlugin() names the UI under the same condition, and the two must stay in step. The
    // text for ui.ttl is made either way; without an editor nothing in the manifest points to it.
    if (processor.hasEditor())
        s << uri(lv2ports::kUiUri) << "\n"
          << "\ta ui:X11UI ;\n"
          << "\tlv2:binary " << binary << " ;\n"
          << "\trdfs:seeAlso <ui.ttl> .\n\n";
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        s << uri(lv2ports::presetUri(i)) << "\n"
          << "\ta pset:Preset ;\n"
          << "\tlv2:appliesTo " << uri(lv2ports::kPluginUri) << " ;\n"
          << "\trdfs:seeAlso <presets.ttl> .\n\n";
    // The earlier names load as before but are not presets of their own, so no host lists them twice.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (const auto earlier = lv2ports::singleDigitPresetUri(i); earlier.isNotEmpty())
            s << uri(earlier) << "\n"
              << "\trdfs:seeAlso <presets.ttl> .\n\n";
    return s;
}

// Writes what stands between one port's brackets; describePlugin() writes the brackets themselves.
// Channels count from 1: channel 1 is left and any other is right.
void describeAudioPort(juce::String& s, uint32_t index, bool input, int channel)
{
    const auto side = input ? juce::String("in") : juce::String("out");
    s << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
      << "\t\tlv2:index " << (int)index << " ;\n"
      << "\t\tlv2:symbol \"audio_" << side << "_" << channel << "\" ;\n"
      << "\t\tlv2:name \"Audio " << (input ? "In " : "Out ") << channel << "\" ;\n"
      << "\t\tpg:group <" << lv2ports::kPluginUri << ":" << (input ? "input" : "output") << "> ;\n"
      << "\t\tlv2:designation pg:" << (channel == 1 ? "left" : "right") << " ;\n";
}

// The labels of a choice's values, 0 upwards, as LV2 hosts get them; none for other parameters.
juce::StringArray choiceLabels(const juce::RangedAudioParameter& parameter)
{
    juce::StringArray labels;
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        for (const auto& text : choice->choices)
            labels.add(choiceLabel(text));
    return labels;
}

// labels: the names of the values 0 upwards of a control that is one of a list.
void describeControlPort(juce::String& s, uint32_t index, const juce::RangedAudioParameter& parameter,
                         const juce::StringArray& labels)
{
    const auto& range = parameter.getNormalisableRange();
    s << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << (int)index << " ;\n"
      << "\t\tlv2:symbol " << quoted(parameter.getParameterID()) << " ;\n"
      << "\t\tlv2:name " << quoted(parameter.getName(1024)) << " ;\n"
      << "\t\tlv2:default " << plainNumber(parameter, parameter.getDefaultValue()) << " ;\n"
      << "\t\tlv2:minimum " << number(range.start) << " ;\n"
      << "\t\tlv2:maximum " << number(range.end) << " ;\n";

    juce::StringArray properties;
    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
    {
        properties.add("lv2:toggled");
        // The footswitch is a momentary press: hosts show a button and set it back after the block.
        if (parameter.getParameterID() == parameterIds::kProgstep)
            properties.add("pprop:trigger");
    }
    else if (!labels.isEmpty())
    {
        properties.add("lv2:integer");
        properties.add("lv2:enumeration");
        s << "\t\tlv2:scalePoint ";
        for (int k = 0; k < labels.size(); ++k)
            s << (k == 0 ? "" : " , ") << "[ rdfs:label " << quoted(labels[k]) << " ; rdf:value " << k
              << " ]";
        s << " ;\n";
    }
    else if (range.interval >= 1.0f && isWholeNumber(range.interval) && isWholeNumber(range.start))
        properties.add("lv2:integer");
    else if (range.skew < 1.0f && range.start > 0.0f)
        properties.add("pprop:logarithmic"); // the host's slider gives short times most of its travel

    if (!properties.isEmpty())
        s << "\t\tlv2:portProperty " << properties.joinIntoString(" , ") << " ;\n";
    if (const auto unit = unitFor(parameter); unit.isNotEmpty())
        s << "\t\tunits:unit " << unit << " ;\n";
}

// LV2 hosts take an odd minor or micro version, or a minor version of 0, for a development build
// and may hide it. The product version major.minor.patch maps to minor 2 x (100 x major + minor)
// and micro 2 x patch: always even, never 0, and growing with every release while minor < 100.
int lv2MinorVersion()
{
    // 1.2.3 gives 2 x (100 x 1 + 2) = 204, and 2.0.0 gives 400, above the 398 of 1.99.0. 1.100.0
    // would give 400 as well, hence the limit on minor.
    const auto version = juce::StringArray::fromTokens(JucePlugin_VersionString, ".", "");
    return 2 * (100 * version[0].getIntValue() + version[1].getIntValue());
}

int lv2MicroVersion()
{
    const auto version = juce::StringArray::fromTokens(JucePlugin_VersionString, ".", "");
    return 2 * version[2].getIntValue();
}

juce::String describePlugin(juce::AudioProcessor& processor)
{
    juce::String s = kPrefixes;

    for (const bool input : {true, false})
        s << uri(juce::String(lv2ports::kPluginUri) + (input ? ":input" : ":output")) << "\n"
          << "\ta pg:StereoGroup , pg:" << (input ? "InputGroup" : "OutputGroup") << " ;\n"
          << "\tlv2:symbol \"" << (input ? "input" : "output") << "\" ;\n"
          << "\trdfs:label \"" << (input ? "Input" : "Output") << "\" .\n\n";

    // Maker and release belong to the project, as the vocabulary defines them.
    const auto project = uri(juce::String(lv2ports::kPluginUri) + ":project");
    s << project << "\n"
      << "\ta doap:Project ;\n"
      << "\tdoap:name " << quoted(JucePlugin_Name) << " ;\n"
      << "\tdoap:homepage " << uri(JucePlugin_ManufacturerWebsite) << " ;\n"
      << "\tdoap:maintainer [\n"
      << "\t\ta foaf:Organization ;\n"
      << "\t\tfoaf:name " << quoted(JucePlugin_Manufacturer) << " ;\n"
      << "\t\tfoaf:homepage " << uri(JucePlugin_ManufacturerWebsite) << " ;\n"
      << "\t] ;\n"
      << "\tdoap:release [\n"
      << "\t\ta doap:Version ;\n"
      << "\t\tdoap:revision " << quoted(JucePlugin_VersionString) << " ;\n"
      << "\t] .\n\n";

    // The preset key: the host program a preset selects.
    s << uri(lv2ports::kProgramKey) << "\n"
      << "\ta rdf:Property ;\n"
      << "\trdfs:label \"program\" ;\n"
      << "\trdfs:comment \"The host program a preset selects, 0 to " << processor.getNumPrograms() - 1
      << ".\" ;\n"
      << "\trdfs:range xsd:int .\n\n";

    s << uri(lv2ports::kPluginUri) << "\n"
      << "\ta lv2:Plugin , lv2:ReverbPlugin ;\n"
      << "\tdoap:name " << quoted(JucePlugin_Name) << " ;\n"
      << "\tlv2:project " << project << " ;\n"
      << "\tlv2:minorVersion " << lv2MinorVersion() << " ;\n"
      << "\tlv2:microVersion " << lv2MicroVersion() << " ;\n";
    if (processor.hasEditor())
        s << "\tui:ui " << uri(lv2ports::kUiUri) << " ;\n";
    s << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n"
      << "\tlv2:extensionData state:interface ;\n"
      << "\tpg:mainInput " << uri(juce::String(lv2ports::kPluginUri) + ":input") << " ;\n"
      << "\tpg:mainOutput " << uri(juce::String(lv2ports::kPluginUri) + ":output") << " ;\n"
      << "\topts:supportedOption <http://lv2plug.in/ns/ext/buf-size#maxBlockLength> ,\n"
      << "\t\t<http://lv2plug.in/ns/ext/buf-size#nominalBlockLength> ;\n"
      << "\tlv2:port [\n";

    describeAudioPort(s, lv2ports::kAudioIn1, true, 1);
    s << "\t] , [\n";
    describeAudioPort(s, lv2ports::kAudioIn2, true, 2);
    s << "\t] , [\n";
    describeAudioPort(s, lv2ports::kAudioOut1, false, 1);
    s << "\t] , [\n";
    describeAudioPort(s, lv2ports::kAudioOut2, false, 2);

    auto index = lv2ports::kFirstControl;
    for (const auto& entry : HostParameters(processor, lv2ports::kOwnControls))
    {
        s << "\t] , [\n";
        describeControlPort(s, index++, *entry.parameter, choiceLabels(*entry.parameter));
    }
    juce::StringArray programNames;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        programNames.add(processor.getProgramName(i));
    s << "\t] , [\n";
    describeControlPort(s, index, *lv2ports::makeProgramControl(processor), programNames);
    s << "\t] .\n";
    return s;
}

juce::String describeUi()
{
    juce::String s = kPrefixes;
    // The lists have to match lv2ui_descriptor(): it returns no UI without the parent and the
    // instance access, and it hands out these three extension interfaces. The idle interface is
    // required because the host's idle calls drive the panel's events.
    s << uri(lv2ports::kUiUri) << "\n"
      << "\ta ui:X11UI ;\n"
      << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "\tlv2:optionalFeature ui:resize , urid:map , opts:options ;\n"
      << "\tlv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n"
      << "\topts:supportedOption ui:scaleFactor .\n";
    return s;
}

// Each preset sets the eight voicing ports and the program control to the program's values, and
// carries the program in its state too, which the plug-in selects (so the host program and the
// panel's display follow where a host applies the state, and the program control where it does not).
juce::String describePresets(juce::AudioProcessor& processor)
{
    const HostParameters parameters(processor, lv2ports::kOwnControls);
    juce::String s = kPrefixes;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        processor.setCurrentProgram(i);
        juce::String body;
        body << "\tlv2:appliesTo " << uri(lv2ports::kPluginUri) << " ;\n"
             << "\trdfs:label " << quoted(processor.getProgramName(i)) << " ;\n"
             << "\tlv2:port ";
        bool first = true;
        for (const auto& entry : parameters)
        {
            const auto* parameter = entry.parameter;
            if (!parameterIds::isVoicing(parameter->getParameterID().toRawUTF8()))
                continue;
            body << (first ? "[\n" : " , [\n") << "\t\tlv2:symbol " << quoted(parameter->getParameterID())
                 << " ;\n"
                 << "\t\tpset:value " << plainNumber(*parameter, parameter->getValue()) << "\n\t]";
            first = false;
        }
        const auto programControl = lv2ports::makeProgramControl(processor);
        body << " , [\n"
             << "\t\tlv2:symbol " << quoted(programControl->getParameterID()) << " ;\n"
             << "\t\tpset:value " << number((float)i) << "\n\t]";
        body << " ;\n"
             << "\tstate:state [\n"
             << "\t\t" << uri(lv2ports::kProgramKey) << " \"" << i << "\"^^xsd:int\n"
             << "\t] .\n\n";
        s << uri(lv2ports::presetUri(i)) << "\n"
          << "\ta pset:Preset ;\n"
          << body;
        // The earlier name: the same settings, but not a pset:Preset, so that hosts list each once.
        if (const auto earlier = lv2ports::singleDigitPresetUri(i); earlier.isNotEmpty())
            s << uri(earlier) << "\n"
              << "\ta lv2:PluginBase ;\n"
              << body;
    }
    return s;
}
} // namespace

juce::String number(float value)
{
    // Takes the fewest significant digits that read back as exactly the same float; nine are
    // enough for any finite float. 0.1 needs one, and 20 needs two, as one digit prints 2e+01. A
    // value too small or too large for plain notation runs through all nine and keeps its
    // exponent: 0.00001 ends as 9.99999975e-06.
    char text[64];
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf(text, sizeof(text), "%.*g", digits, (double)value);
        if (std::strchr(text, 'e') == nullptr && juce::exactlyEqual(std::strtof(text, nullptr), value))
            break;
    }
    juce::String result(text);
    // A decimal point keeps it a decimal literal, as the LV2 schemas expect for port values.
    if (!result.containsAnyOf(".eE"))
        result << ".0";
    return result;
}

Texts describe(juce::AudioProcessor& processor, const juce::String& binaryName)
{
    Texts texts;
    texts.manifest = describeManifest(processor, binaryName);
    texts.plugin = describePlugin(processor);
    texts.ui = describeUi();
    // Done last, as it switches the processor's program; the texts above are made from defaults,
    // ranges and names.
    texts.presets = describePresets(processor);
    return texts;
}

bool write(const Texts& texts, const juce::File& bundleDir)
{
    if (!bundleDir.createDirectory())
    {
        std::cerr << "cannot create " << bundleDir.getFullPathName() << "\n";
        return false;
    }
    // The last three names are the ones the manifest points to with rdfs:seeAlso, so a change here
    // needs one in describeManifest() too.
    const std::pair<const char*, const juce::String*> files[] = {
        {"manifest.ttl", &texts.manifest},
        {"dsp.ttl", &texts.plugin},
        {"ui.ttl", &texts.ui},
        {"presets.ttl", &texts.presets},
    };
    for (const auto& [name, text] : files)
    {
        // Written as UTF-8 without a byte order mark, with plain line feeds on every platform. The
        // first failure ends the loop, and the files before it stay written.
        if (!bundleDir.getChildFile(name).replaceWithText(*text, false, false, "\n"))
        {
            std::cerr << "cannot write " << bundleDir.getChildFile(name).getFullPathName() << "\n";
            return false;
        }
    }
    return true;
}
} // namespace lv2turtle
