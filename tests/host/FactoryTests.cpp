/*
 * Checks what the built plug-in tells a host about itself: factory data, its three classes,
 * accepted bus layouts, parameter defaults and the metadata file in the bundle. Most tests go
 * through the module and instance helpers of the host header, which load the real binary, while
 * the last one parses the JSON file from disk. The expected values are written out here as
 * literals, so a change to an identifier, name, version or default in the plug-in has to be
 * repeated in these tables.
 */
#include "Vst3Host.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/moduleinfo/moduleinfoparser.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace Steinberg;

namespace
{
// Class identifiers as a host on this system lays them out: four words, the last two the
// manufacturer code "Flcr" and the plug-in code "Vl2k". On Linux every word is big-endian; on
// Windows the first two are stored as the first fields of a COM GUID (a little-endian 32-bit field,
// then two little-endian 16-bit fields), the last two big-endian.
std::array<uint8, 16> classIdBytes(uint32 w0, uint32 w1)
{
    const uint32 words[] = {w0, w1, 0x466C6372u, 0x566C326Bu};
#ifdef _WIN32
    // For word 0 = 0xABCDEF01 the Windows shifts give 01 EF CD AB, and for word 1 = 0x9182FAEB
    // they give 82 91 EB FA. The other table gives AB CD EF 01 91 82 FA EB.
    constexpr int kShift[16] = {0, 8, 16, 24, 16, 24, 0, 8, 24, 16, 8, 0, 24, 16, 8, 0};
#else
    constexpr int kShift[16] = {24, 16, 8, 0, 24, 16, 8, 0, 24, 16, 8, 0, 24, 16, 8, 0};
#endif
    std::array<uint8, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (uint8)(words[i / 4] >> kShift[i]); // byte i comes from word i / 4
    return bytes;
}

// Copies the identifier as it lies in memory, so a comparison with classIdBytes also checks the
// platform's byte order.
std::array<uint8, 16> bytesOf(const VST3::UID& uid)
{
    std::array<uint8, 16> bytes{};
    std::memcpy(bytes.data(), uid.data(), 16);
    return bytes;
}

// Variables rather than constants, because setBusArrangements takes pointers to non-const
// arrangements and the case table below stores these addresses.
Vst::SpeakerArrangement kMono = Vst::SpeakerArr::kMono;
Vst::SpeakerArrangement kStereo = Vst::SpeakerArr::kStereo;
Vst::SpeakerArrangement kSurround = Vst::SpeakerArr::k51;
} // namespace

TEST(Factory, InformationAndUnicodeFlag)
{
    // A module that failed to load is null, so the test has to stop here before the pointer is
    // used.
    ASSERT_TRUE(host::module());
    const auto info = host::module()->getFactory().info();
    EXPECT_EQ(info.vendor(), "Fallowcrest");
    EXPECT_EQ(info.url(), "https://fallowcrest.example");
    EXPECT_EQ(info.email(), "");
    // An exact comparison: a further flag beside kUnicode would fail as well.
    EXPECT_EQ(info.flags(), PFactoryInfo::kUnicode);
}

TEST(Factory, ThreeClassesInOrder)
{
    ASSERT_TRUE(host::module());
    const auto classes = host::module()->getFactory().classInfos();
    // The loop below indexes the expected table by the factory's count, so a fourth class would
    // read past its end if the test went on.
    ASSERT_EQ(classes.size(), 3u);

    struct Expected
    {
        const char* category;
        const char* subCategories;
        uint32 word0, word1;
    };
    // Row order is the factory's order. The three identifiers share their first word and differ in
    // the second.
    const Expected expected[] = {
        {"Audio Module Class", "Fx|Reverb", 0xABCDEF01u, 0x9182FAEBu},
        {"Component Controller Class", "Fx|Reverb", 0xABCDEF01u, 0x1234ABCDu},
        {"Plugin Compatibility Class", "", 0xABCDEF01u, 0xC0DEF00Du},
    };
    for (size_t i = 0; i < classes.size(); ++i)
    {
        SCOPED_TRACE(expected[i].category);
        const auto& c = classes[i];
        EXPECT_EQ(c.category(), expected[i].category);
        EXPECT_EQ(c.subCategoriesString(), expected[i].subCategories);
        EXPECT_EQ(bytesOf(c.ID()), classIdBytes(expected[i].word0, expected[i].word1));
        EXPECT_EQ(c.cardinality(), PClassInfo::kManyInstances);
        EXPECT_EQ(c.name(), "Vorlanthus 2000");
        EXPECT_EQ(c.vendor(), "Fallowcrest");
        EXPECT_EQ(c.version(), "1.0.1");
        EXPECT_EQ(c.sdkVersion(), "VST 3.7.12");
        EXPECT_EQ(c.classFlags(), 0u);
    }
}

TEST(Factory, CompatibilityListIsEmpty)
{
    ASSERT_TRUE(host::module());
    // Created straight from the factory, without the component and controller that Instance sets
    // up.
    auto compat = host::module()->getFactory().createInstance<IPluginCompatibility>(
        host::classInfo("Plugin Compatibility Class").ID());
    ASSERT_TRUE(compat);
    MemoryStream stream;
    ASSERT_EQ(compat->getCompatibilityJSON(&stream), kResultOk);
    // The length comes from the stream, so anything written after the two brackets would fail the
    // comparison.
    EXPECT_EQ(std::string(stream.getData(), (size_t)stream.getSize()), "[]");
}

TEST(Factory, BusArrangements)
{
    host::Instance instance;
    ASSERT_TRUE(instance.processor);
    struct Case
    {
        Vst::SpeakerArrangement* in;
        Vst::SpeakerArrangement* out;
        tresult expected;
    };
    const Case cases[] = {
        {&kStereo, &kStereo, kResultTrue},    {&kMono, &kStereo, kResultTrue},
        {&kStereo, &kMono, kResultFalse},     {&kStereo, &kSurround, kResultFalse},
        {&kSurround, &kStereo, kResultFalse},
    };
    // One instance takes all the cases in turn. It is never activated, as VST3 wants arrangements
    // negotiated while the component is inactive.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "in " << *c.in << " out " << *c.out);
        EXPECT_EQ(instance.processor->setBusArrangements(c.in, 1, c.out, 1), c.expected);
    }
    // Stereo is asked for again after the refusals, to show that a refused layout does not stop a
    // later valid one.
    EXPECT_EQ(instance.processor->setBusArrangements(&kStereo, 1, &kStereo, 1), kResultTrue);
}

TEST(Factory, ParametersAsTheControllerReportsThem)
{
    host::Instance instance;
    ASSERT_TRUE(instance.controller);

    struct Expected
    {
        const char* title;
        const char* units;
        double defaultNormalised;
    };
    // Defaults are on the host's 0 to 1 scale, written as the sums that lead to them. For Reverb
    // Time, (2.5 - 0.1) / 98.9 is about 0.0243, and the power 0.35 lifts it to about 0.272.
    const Expected expected[] = {
        {"Pre-Delay", "ms", 21.0 / 999.0},
        {"Reverb Time", "", std::pow((2.5 - 0.1) / 98.9, 0.35)},
        {"Size", "m", 52.0 / 98.0},
        {"Pre-Echoes", "", 1.0},
        {"Diffusion", "", 1.0},
        {"RT Contour Low (100 Hz)", "", 0.5},
        {"RT Contour High (10 kHz)", "", 0.5},
        {"Rolloff", "", 1.0},
        {"Input Mix", "", 0.0},
        {"Input Level", "", 0.5},
        {"Output Mix", "", 0.4},
        {"Out Level L", "dB", 20.0 / 26.0},
        {"Out Level R", "dB", 20.0 / 26.0},
        {"Input Mute (footswitch)", "", 0.0},
        {"Reverb Time Pedal", "", 1.0},
        {"Program Step (footswitch)", "", 0.0},
        {"Power", "", 1.0},
    };
    // At least this many: the controller may list more parameters after these seventeen, but these
    // must come first and in this order.
    ASSERT_GE(instance.controller->getParameterCount(), (int32)std::size(expected));
    for (int32 i = 0; i < (int32)std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].title);
        Vst::ParameterInfo info{};
        ASSERT_EQ(instance.controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(Vst::StringConvert::convert(info.title), expected[i].title);
        EXPECT_EQ(Vst::StringConvert::convert(info.units), expected[i].units);
        // The declared default and the current value are separate answers from the controller.
        // They must agree here because nothing has set a parameter on this new instance.
        EXPECT_NEAR(info.defaultNormalizedValue, expected[i].defaultNormalised, 1e-6);
        EXPECT_NEAR(instance.controller->getParamNormalized(info.id), expected[i].defaultNormalised, 1e-6);
    }
}

TEST(Factory, ModuleInfoInsideTheBundle)
{
    std::ifstream file(host::bundlePath() + "/Contents/Resources/moduleinfo.json");
    ASSERT_TRUE(file) << "no moduleinfo.json in " << host::bundlePath();
    std::stringstream text;
    text << file.rdbuf();
    std::ostringstream errors;
    // The parser writes its complaints to the stream, and the assertion below prints them when no
    // result comes back.
    auto info = ModuleInfoLib::parseJson(text.str(), &errors);
    ASSERT_TRUE(info) << errors.str();
    EXPECT_EQ(info->name, "Vorlanthus 2000");
    EXPECT_EQ(info->version, "1.0.1");
    EXPECT_EQ(info->factoryInfo.vendor, "Fallowcrest");
    EXPECT_EQ(info->factoryInfo.flags, PFactoryInfo::kUnicode);
    ASSERT_EQ(info->classes.size(), 3u);
    EXPECT_EQ(info->classes[0].category, "Audio Module Class");
    EXPECT_EQ(info->classes[0].name, "Vorlanthus 2000");
    // The text form spells the four words in plain order on every platform, unlike the bytes in
    // memory that classIdBytes builds.
    EXPECT_EQ(info->classes[0].cid, "ABCDEF019182FAEB466C6372566C326B");
    EXPECT_EQ(info->classes[1].cid, "ABCDEF011234ABCD466C6372566C326B");
    // Matches the empty list that the compatibility class returns at run time.
    EXPECT_TRUE(info->compatibility.empty());
}
