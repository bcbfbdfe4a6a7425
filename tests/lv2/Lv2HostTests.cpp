// The built LV2 bundle through JUCE's LV2 hosting (lilv underneath), checked against the built VST3
// bundle through JUCE's VST3 hosting: both formats wrap the same processor, so a host must see the
// same parameters and programs in either. The renderer's tests compare the sound of the two.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
std::string lv2Bundle()
{
    if (const char* env = std::getenv("VORLANTHUS_LV2_BUNDLE"))
        return env;
    return VORLANTHUS_LV2_BUNDLE_PATH;
}

std::string vst3Bundle()
{
    if (const char* env = std::getenv("VORLANTHUS_BUNDLE"))
        return env;
    return VORLANTHUS_BUNDLE_PATH;
}

std::unique_ptr<juce::AudioPluginInstance> load(juce::AudioPluginFormat& format, const std::string& bundle,
                                                double sampleRate = 48000.0, int blockSize = 512)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, juce::String(bundle));
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
    if (instance != nullptr)
    {
        instance->setRateAndBufferSizeDetails(sampleRate, blockSize);
        instance->prepareToPlay(sampleRate, blockSize);
    }
    return instance;
}

// The same bursts of noise into a plug-in block by block; returns what came out.
std::vector<float> process(juce::AudioPluginInstance& plugin, int blocks, int blockSize = 512)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        if (b % 8 == 0)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(c, i, noise(random));
        plugin.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.insert(out.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + blockSize);
    }
    return out;
}

int programIndex(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName(i) == name)
            return i;
    return -1;
}

const char* const kParameterIds[] = {"predelay", "rtime",   "size",    "preecho",  "diffusion", "rtlow",
                                     "rthigh",   "rolloff", "inmix",   "inlevel",  "outmix",    "trimL",
                                     "trimR",    "inmute",  "rtpedal", "progstep", "power"};

// An LV2 host knows a parameter by its port symbol (the ID), a VST3 host by a number made from it.
juce::AudioProcessorParameter* parameterWithId(juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto vst3Id = juce::String(juce::VST3ClientExtensions::convertJuceParameterId(id, true));
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            if (hosted->getParameterID() == id || hosted->getParameterID().endsWith(":" + id) ||
                hosted->getParameterID() == vst3Id)
                return p;
    return nullptr;
}

class Lv2Host : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        lv2Format = new juce::LV2PluginFormat();
        vst3Format = new juce::VST3PluginFormat();
    }
    static void TearDownTestSuite()
    {
        delete lv2Format;
        delete vst3Format;
    }

    void SetUp() override
    {
        lv2 = load(*lv2Format, lv2Bundle());
        vst3 = load(*vst3Format, vst3Bundle());
        ASSERT_NE(lv2, nullptr) << "JUCE's LV2 hosting cannot load " << lv2Bundle();
        ASSERT_NE(vst3, nullptr) << "JUCE's VST3 hosting cannot load " << vst3Bundle();
    }

    static inline juce::LV2PluginFormat* lv2Format = nullptr;
    static inline juce::VST3PluginFormat* vst3Format = nullptr;
    std::unique_ptr<juce::AudioPluginInstance> lv2, vst3;
};
} // namespace

TEST_F(Lv2Host, IdentifiesAsTheSamePluginWithStereoInAndOut)
{
    const auto desc = lv2->getPluginDescription();
    EXPECT_EQ(desc.name, "Vorlanthus 2000");
    EXPECT_EQ(desc.manufacturerName, "Fallowcrest");
    EXPECT_EQ(desc.fileOrIdentifier, "https://fallowcrest.example/plugins/vorlanthus2000");
    EXPECT_EQ(lv2->getTotalNumInputChannels(), 2);
    EXPECT_EQ(lv2->getTotalNumOutputChannels(), 2);
}

// Each of the seventeen by its ID (beside them the LV2 has only the program control; an LV2 host adds
// only its own bypass). An LV2 host sees plain
// values, so the LV2 range ends and default are read back through the VST3's own text parsing and
// must land on its 0, 1 and default; choices must carry the same labels.
TEST_F(Lv2Host, SeesTheSeventeenParametersWithTheVst3RangesAndDefaults)
{
    EXPECT_EQ(lv2->getParameters().size(), 18) << "the seventeen and the program control, no bypass port";
    for (const auto* id : kParameterIds)
    {
        SCOPED_TRACE(id);
        auto* l = parameterWithId(*lv2, id);
        auto* v = parameterWithId(*vst3, id);
        ASSERT_NE(l, nullptr);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(l->getName(1024), v->getName(1024));
        // Pre-delay and size are whole numbers: integer ports, which an LV2 host steps.
        if (juce::String(id) != "predelay" && juce::String(id) != "size")
            EXPECT_EQ(l->isDiscrete(), v->isDiscrete());
        const auto choices = l->getAllValueStrings();
        if (!choices.isEmpty() && v->getNumSteps() <= 16)
        {
            // The VST3's text, but the whole factor with its decimal, which Ardour keeps apart from
            // "x1.5".
            const auto lv2Label = [v](float value)
            {
                const auto text = v->getText(value, 1024);
                return text == "x1" ? juce::String("x1.0") : text;
            };
            ASSERT_EQ(choices.size(), v->getNumSteps());
            for (int k = 0; k < choices.size(); ++k)
                EXPECT_EQ(choices[k], lv2Label(float(k) / float(choices.size() - 1)));
            EXPECT_EQ(l->getText(l->getDefaultValue(), 1024), lv2Label(v->getDefaultValue()));
            continue;
        }
        EXPECT_NEAR(v->getValueForText(l->getText(0.0f, 1024)), 0.0f, 1e-4f) << l->getText(0.0f, 1024);
        EXPECT_NEAR(v->getValueForText(l->getText(1.0f, 1024)), 1.0f, 1e-4f) << l->getText(1.0f, 1024);
        EXPECT_NEAR(v->getValueForText(l->getText(l->getDefaultValue(), 1024)), v->getDefaultValue(), 1e-4f)
            << l->getText(l->getDefaultValue(), 1024);
    }
}

TEST_F(Lv2Host, ListsTheSixtyProgramsAsPresetsNamedAsTheHostProgramList)
{
    ASSERT_EQ(lv2->getNumPrograms(), 60);
    ASSERT_EQ(vst3->getNumPrograms(), 60);
    juce::StringArray lv2Names, vst3Names;
    for (int i = 0; i < 60; ++i)
    {
        lv2Names.add(lv2->getProgramName(i));
        vst3Names.add(vst3->getProgramName(i));
    }
    // LV2 hosts order presets as they like; the names must be the same sixty.
    lv2Names.sort(false);
    vst3Names.sort(false);
    EXPECT_EQ(lv2Names.joinIntoString("|"), vst3Names.joinIntoString("|"));
    EXPECT_TRUE(lv2Names.contains("4.8 Infinite"));

    // The program control lists them in program order, under the same names.
    auto* control = parameterWithId(*lv2, "program");
    ASSERT_NE(control, nullptr) << "no program control";
    juce::StringArray inOrder;
    for (int i = 0; i < 60; ++i)
        inOrder.add(vst3->getProgramName(i));
    EXPECT_EQ(control->getAllValueStrings().joinIntoString("|"), inOrder.joinIntoString("|"));
}

// A preset recalls the program: the plug-in reports the program's values back to the host.
TEST_F(Lv2Host, PresetSetsTheProgramsValues)
{
    for (const auto* name : {"4.8 Infinite", "6.0 Inverse Room"})
    {
        SCOPED_TRACE(name);
        lv2->setCurrentProgram(programIndex(*lv2, name));
        vst3->setCurrentProgram(programIndex(*vst3, name));
        process(*lv2, 2);
        process(*vst3, 2);
        for (const auto* id : kParameterIds)
        {
            auto* l = parameterWithId(*lv2, id);
            auto* v = parameterWithId(*vst3, id);
            // A choice by its place in the list: the LV2 labels a whole factor "x1.0" where the VST3
            // shows "x1".
            const float lv2Value = v->getNumSteps() == 3 && v->isDiscrete()
                                       ? l->getValue()
                                       : v->getValueForText(l->getCurrentValueAsText());
            EXPECT_NEAR(lv2Value, v->getValue(), 1e-4f)
                << id << ": LV2 " << l->getCurrentValueAsText() << ", VST3 " << v->getCurrentValueAsText();
        }
    }
}

// What a host saves is the state; a fresh instance given it reports the same values.
TEST_F(Lv2Host, StateSurvivesSaveAndReload)
{
    lv2->setCurrentProgram(programIndex(*lv2, "6.0 Inverse Room"));
    process(*lv2, 2);
    parameterWithId(*lv2, "outmix")->setValueNotifyingHost(0.75f);
    auto* predelay = parameterWithId(*lv2, "predelay");
    predelay->setValueNotifyingHost(predelay->getValueForText("300"));
    process(*lv2, 2);
    juce::MemoryBlock saved;
    lv2->getStateInformation(saved);
    ASSERT_GT(saved.getSize(), 0u);

    auto reloaded = load(*lv2Format, lv2Bundle());
    ASSERT_NE(reloaded, nullptr);
    reloaded->setStateInformation(saved.getData(), int(saved.getSize()));
    process(*reloaded, 2);
    for (const auto* id : kParameterIds)
        EXPECT_EQ(parameterWithId(*reloaded, id)->getCurrentValueAsText(),
                  parameterWithId(*lv2, id)->getCurrentValueAsText())
            << id;
    EXPECT_EQ(parameterWithId(*reloaded, "size")->getCurrentValueAsText(), "20");
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
