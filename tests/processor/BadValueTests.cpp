// Values from outside that no front panel could produce: non-finite or huge numbers from host
// automation, from a saved state and from the registers file, and registers files that are huge,
// binary, deeply nested or built to stall a parser. None may reach the engine as NaN or Inf, crash
// or stall the host; the reverb keeps sounding.
#include "processor/ExternalXml.h"
#include "processor/VorlanthusProcessor.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each test writes the registers file of a home folder of its own.
class BadRegistersFile : public ::testing::Test
{
protected:
    TempHome home;

    juce::File registersFile() const { return home.registersFile(); }

    void writeRegistersFile(const juce::MemoryBlock& data) const
    {
        registersFile().getParentDirectory().createDirectory();
        ASSERT_TRUE(registersFile().replaceWithData(data.getData(), data.getSize()));
    }

    void writeRegistersFile(const juce::String& text) const
    {
        writeRegistersFile(juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
};

void prepare(VorlanthusProcessor& p)
{
    p.setRateAndBufferSizeDetails(48000.0, 256);
    p.prepareToPlay(48000.0, 256);
}

// Lets a structural change fade out and in, then renders an impulse and half a second after it;
// returns the energy of the tail, or -1 when any output sample is not finite.
double tailEnergy(VorlanthusProcessor& p)
{
    juce::AudioBuffer<float> block(2, 256);
    juce::MidiBuffer midi;
    double tail = 0.0;
    for (int b = -20; b < 94; ++b)
    {
        block.clear();
        if (b == 0)
        {
            block.setSample(0, 0, 1.0f);
            block.setSample(1, 0, 1.0f);
        }
        p.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
            {
                const float v = block.getSample(c, i);
                if (!std::isfinite(v))
                    return -1.0;
                if (b >= 40)
                    tail += (double)v * v;
            }
    }
    return tail;
}

bool engineParamsFinite(const VorlanthusProcessor& p)
{
    const auto e = EffectiveValues(p.getRawParameters(), p.getPanelFlags().engineProgram).gatherParams();
    return std::isfinite(e.rt) && std::isfinite(e.predelay) && std::isfinite(e.rtPedal) && e.diffusion >= 0 &&
           e.diffusion <= 2 && e.rtLow >= 0 && e.rtLow <= 2 && e.rtHigh >= 0 && e.rtHigh <= 2 &&
           e.rolloff >= 0 && e.rolloff <= 2 && e.size >= 1 && e.size <= 99;
}

juce::String registersXml(const juce::String& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<REGISTERS>\n  <R i=\"3\" used=\"1\" prog=\"0\" "
           "var=\"0\" " +
           attributes + "/>\n</REGISTERS>\n";
}

// A registers file whose register 3 would load if the file were read.
const juce::String kValidBank =
    registersXml("size=\"40\" rt=\"3.5\" pd=\"30\" pe=\"1\" diff=\"1\" rl=\"1\" rh=\"1\" ro=\"1\"");

template <typename Body> double secondsFor(Body body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST(BadValues, HostAutomationWithNonFiniteOrHugeValues)
{
    const float values[] = {kNaN, kInf, -kInf, 1e38f, -1e38f};
    VorlanthusProcessor processor;
    prepare(processor);
    for (auto* param : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(param)->getParameterID();
        for (float value : values)
        {
            SCOPED_TRACE(id + " = " + juce::String(value));
            const float before = param->getValue();
            // As JUCE's VST3 client applies a host's automation.
            param->setValueNotifyingHost(value);
            EXPECT_TRUE(engineParamsFinite(processor));
            const double tail = tailEnergy(processor);
            EXPECT_GE(tail, 0.0) << "non-finite output";
            // NaN is no setting at all: the reverb plays on. Infinities are the range's ends, which
            // may legitimately silence it (power off, input level 0, input mute).
            if (std::isnan(value))
                EXPECT_GT(tail, 1e-10) << "the reverb fell silent";
            param->setValueNotifyingHost(before);
        }
    }
}

TEST(BadValues, StateWithNonFiniteOrHugeParameterValues)
{
    const char* values[] = {"nan", "-nan", "inf", "-inf", "1e38", "-1e38", "1e400", "NaN", "", "x"};
    VorlanthusProcessor probe;
    juce::StringArray ids;
    for (auto* param : probe.getParameters())
        ids.add(dynamic_cast<juce::RangedAudioParameter*>(param)->getParameterID());

    for (const char* value : values)
    {
        SCOPED_TRACE(juce::String("value \"") + value + "\"");
        juce::XmlElement state("VORLANTHUS");
        state.setAttribute("program", value);
        state.setAttribute("variation", value);
        state.setAttribute("register", value);
        state.setAttribute("uiScale3", value);
        for (const auto& id : ids)
        {
            auto* param = state.createNewChildElement("PARAM");
            param->setAttribute("id", id);
            param->setAttribute("value", value);
        }
        auto* bank = state.createNewChildElement("REGISTERS");
        auto* r = bank->createNewChildElement("R");
        for (const char* field : {"prog", "var", "size", "rt", "pd", "diff", "rl", "rh", "ro"})
            r->setAttribute(field, value);
        r->setAttribute("i", 2);
        r->setAttribute("used", 1);
        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary(state, data);

        VorlanthusProcessor processor;
        prepare(processor);
        processor.setStateInformation(data.getData(), (int)data.getSize());
        for (auto* param : processor.getParameters())
        {
            const float v = param->getValue();
            EXPECT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f)
                << dynamic_cast<juce::RangedAudioParameter*>(param)->getParameterID() << " holds " << v;
        }
        EXPECT_TRUE(std::isfinite(processor.getUiScale()));
        EXPECT_TRUE(engineParamsFinite(processor));
        EXPECT_GE(tailEnergy(processor), 0.0);

        processor.getModel().recallRegister(2);
        EXPECT_TRUE(engineParamsFinite(processor));
        EXPECT_GE(tailEnergy(processor), 0.0);
    }
}

TEST_F(BadRegistersFile, NonFiniteOrHugeNumbers)
{
    const char* values[] = {"nan", "inf", "-inf", "1e38", "-1e38", "-5", "-2147483648", "99999999999"};
    for (const char* value : values)
    {
        SCOPED_TRACE(juce::String("value \"") + value + "\"");
        juce::String fields;
        for (const char* field : {"size", "rt", "pd", "diff", "rl", "rh", "ro"})
            fields << field << "=\"" << value << "\" ";
        writeRegistersFile(registersXml(fields));

        VorlanthusProcessor processor;
        prepare(processor);
        ASSERT_TRUE(processor.getRegisterBank()[3].used) << "the registers file was not read";
        processor.getModel().recallRegister(3);
        EXPECT_EQ(processor.getModel().getCurrentRegister(), 3);
        EXPECT_TRUE(engineParamsFinite(processor));
        EXPECT_GT(tailEnergy(processor), 1e-10) << "the reverb fell silent or went non-finite";
    }
}

TEST_F(BadRegistersFile, HostileFilesAreRefusedQuickly)
{
    auto nested = [](int depth, const juce::String& inner)
    {
        juce::String open, close;
        open.preallocateBytes((size_t)depth * 3 + 16);
        for (int i = 0; i < depth; ++i)
            open << "<a>";
        return open + inner;
    };
    const juce::String laughs =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE REGISTERS [\n"
        "<!ENTITY a \"aaaaaaaaaa\">\n<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n]>\n"
        "<REGISTERS><R i=\"3\" used=\"1\" size=\"40\" x=\"&f;&f;&f;&f;&f;&f;\"/></REGISTERS>";
    const juce::String endless = "<?xml version=\"1.0\"?>\n<!DOCTYPE REGISTERS SYSTEM \"/dev/zero\">\n"
                                 "<REGISTERS><R i=\"3\" used=\"1\" size=\"&zero;\"/></REGISTERS>";

    juce::MemoryBlock binary(kValidBank.toRawUTF8(), kValidBank.getNumBytesAsUTF8());
    binary.insert("\0\x01\xff\xfe", 4, 20);
    juce::String padded = kValidBank;
    padded << "<!--" << juce::String::repeatedString("pad ", 300 * 1024) << "-->";

    const std::pair<const char*, juce::MemoryBlock> files[] = {
        {"larger than 1 MB", juce::MemoryBlock(padded.toRawUTF8(), padded.getNumBytesAsUTF8())},
        {"binary", binary},
        {"deeply nested",
         [&]
         {
             const auto text = nested(300000, kValidBank.fromFirstOccurrenceOf("<REGISTERS>", true, false));
             return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
         }()},
        {"entity expansion", juce::MemoryBlock(laughs.toRawUTF8(), laughs.getNumBytesAsUTF8())},
        {"entity from an endless file", juce::MemoryBlock(endless.toRawUTF8(), endless.getNumBytesAsUTF8())},
    };
    for (const auto& [what, data] : files)
    {
        SCOPED_TRACE(what);
        writeRegistersFile(data);
        std::unique_ptr<VorlanthusProcessor> processor;
        const double seconds = secondsFor([&] { processor = std::make_unique<VorlanthusProcessor>(); });
        EXPECT_LT(seconds, 1.0) << "construction stalled on the file";
        EXPECT_FALSE(processor->getRegisterBank()[3].used) << "a refused file loaded a register";
    }

    // A sparse file of 256 MB is refused without being read.
    registersFile().deleteFile();
    {
        juce::FileOutputStream out(registersFile());
        ASSERT_TRUE(out.openedOk());
        out.writeText(kValidBank, false, false, nullptr);
        out.flush();
    }
    std::error_code error;
    std::filesystem::resize_file(std::filesystem::u8path(registersFile().getFullPathName().toRawUTF8()),
                                 256ULL * 1024 * 1024, error);
    ASSERT_FALSE(error) << error.message();
    std::unique_ptr<VorlanthusProcessor> processor;
    EXPECT_LT(secondsFor([&] { processor = std::make_unique<VorlanthusProcessor>(); }), 1.0);
    EXPECT_FALSE(processor->getRegisterBank()[3].used);

    // The plain file still loads: the refusals are not refusing everything.
    writeRegistersFile(kValidBank);
    VorlanthusProcessor plain;
    EXPECT_TRUE(plain.getRegisterBank()[3].used);
    EXPECT_EQ(plain.getRegisterBank()[3].size, 40);
}

TEST(BadValues, HostileStatesAreRefusedQuickly)
{
    auto wrap = [](const juce::String& xmlText)
    {
        juce::MemoryBlock data;
        juce::MemoryOutputStream out(data, false);
        out.writeInt(0x21324356);
        out.writeInt((int)xmlText.getNumBytesAsUTF8());
        out << xmlText;
        out.writeByte(0);
        return data;
    };
    juce::String deep = "<?xml version=\"1.0\"?> <VORLANTHUS program=\"3\">";
    deep << juce::String::repeatedString("<a>", 300000);
    const juce::String laughs =
        "<?xml version=\"1.0\"?> <!DOCTYPE VORLANTHUS [ <!ENTITY a \"aaaaaaaaaa\"> "
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"> <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"> "
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"> <!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"> "
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"> ]> <VORLANTHUS program=\"3\" x=\"&f;&f;&f;&f;\"/>";

    // A second copy of an attribute, past the checks the first one meets.
    const juce::String repeated =
        "<?xml version=\"1.0\"?> <VORLANTHUS program=\"3\">"
        "<PARAM id=\"rtime\" value=\"21e3890\" value=\"-4E+0900000000000\"/></VORLANTHUS>";

    for (const auto& [what, text] : {std::pair<const char*, juce::String>{"deeply nested", deep},
                                     std::pair<const char*, juce::String>{"entity expansion", laughs},
                                     std::pair<const char*, juce::String>{"repeated attribute", repeated}})
    {
        SCOPED_TRACE(what);
        const auto data = wrap(text);
        VorlanthusProcessor processor;
        const double seconds =
            secondsFor([&] { processor.setStateInformation(data.getData(), (int)data.getSize()); });
        EXPECT_LT(seconds, 1.0);
        EXPECT_EQ(processor.getCurrentProgram(), 0) << "a refused state was restored";
        EXPECT_FLOAT_EQ(processor.getParameterState().getRawParameterValue("rtime")->load(),
                        processor.getParameterState().getParameter("rtime")->convertFrom0to1(
                            processor.getParameterState().getParameter("rtime")->getDefaultValue()))
            << "a refused state changed the reverb time";
        EXPECT_FALSE(processor.restoreStateInformation(data.getData(), (int)data.getSize()))
            << "a refused state was answered as taken";
    }
}

TEST(ExternalXml, NestingAndDtdChecks)
{
    const std::pair<const char*, bool> cases[] = {
        {"<?xml version=\"1.0\"?><A><B x=\"a&gt;b/&gt;\"/><C/></A>", true},
        {"<A><B x=\"a>b\"/></A>", false}, // written by us, '>' in a value is an entity
        {"<A><B x=\"<C>\"/></A>", false},
        {"<A><B x=\" <R y=\"1\"/></A>", false},
        {"<A><!-- <<<<<<<<<< --><![CDATA[<<<<<<]]></A>", true},
        {"<A x='/&gt;'><B></B></A>", true},
        {"<!DOCTYPE A><A/>", false},
        {"<A><!ENTITY x \"y\"></A>", false},
        {"<A x=\"\xff\xff\"/>", false}, // not UTF-8
        {"<A x=\"\xd0\x41\"/>", false}, // a lead byte without its continuation
        {"<A x=\"\xc3\xa9t\xc3\xa9\"/>", true},
        {"<S><??>\"", false}, // the framework's parser never returns from this
        {"<?xml version=\"1.0\"?><?other?><S/>", true},
    };
    for (const auto& [text, safe] : cases)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(externalxml::isSafeToParse(text, std::strlen(text)), safe);
    }
    // An attribute given twice, in the root or deeper, makes the document unreadable as a whole.
    for (const auto& [text, readable] :
         {std::pair<const char*, bool>{"<A x=\"1\" y=\"2\"><B x=\"3\"/></A>", true},
          std::pair<const char*, bool>{"<A x=\"1\" x=\"2\"/>", false},
          std::pair<const char*, bool>{"<A><B><C v=\"1\" w=\"\" v=\"1\"/></B></A>", false}})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(externalxml::parse(text, std::strlen(text)) != nullptr, readable);
    }
    juce::String atLimit, overLimit;
    atLimit << juce::String::repeatedString("<a>", externalxml::kMaxNesting)
            << juce::String::repeatedString("</a>", externalxml::kMaxNesting);
    overLimit << juce::String::repeatedString("<a>", externalxml::kMaxNesting + 1);
    EXPECT_TRUE(externalxml::isSafeToParse(atLimit.toRawUTF8(), atLimit.getNumBytesAsUTF8()));
    EXPECT_FALSE(externalxml::isSafeToParse(overLimit.toRawUTF8(), overLimit.getNumBytesAsUTF8()));
    // Self-closing elements and closed siblings do not add up.
    juce::String wide = "<a>" + juce::String::repeatedString("<b><c/></b>", 10000) + "</a>";
    EXPECT_TRUE(externalxml::isSafeToParse(wide.toRawUTF8(), wide.getNumBytesAsUTF8()));
    // Text ends at a NUL byte, as the framework's strings do: what follows it is never parsed.
    const char afterNul[] = "<A/>\0<!DOCTYPE";
    EXPECT_NE(externalxml::parse(afterNul, sizeof(afterNul) - 1), nullptr);
}
