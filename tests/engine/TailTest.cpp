#include "engine/ReverbEngine.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace
{

using vltest::paramsFor;

// Settings and what the engine must do with them.
struct TailCase
{
    const char* name;
    vl::EngineParams params;
};

void PrintTo(const TailCase& c, std::ostream* os)
{
    *os << c.name;
}

vl::EngineParams with(vl::EngineParams p, void (*change)(vl::EngineParams&))
{
    change(p);
    return p;
}

TailCase tailCases[] = {
    {"ConcertHall", paramsFor(vl::Hall, 0)},
    {"HallWithLongLows", with(paramsFor(vl::Hall, 3), [](vl::EngineParams& p) { p.rtLow = 0; })},
    {"HallHalfPedal", with(paramsFor(vl::Hall, 0), [](vl::EngineParams& p) { p.rtPedal = 0.5f; })},
    {"SnarePlateWithEchoes", paramsFor(vl::Plate, 9)},
    {"LiveRoom", paramsFor(vl::Chamber, 3)},
    {"RichSmall", paramsFor(vl::RichPlate, 3)},
    {"SplitSmall", paramsFor(vl::RichSplit, 3)},
    {"InverseRoom", paramsFor(vl::Inverse, 0)},
    {"LongInverseLongPredelay",
     with(paramsFor(vl::Inverse, 2), [](vl::EngineParams& p) { p.predelay = 800; })},
};

class EngineTail : public ::testing::TestWithParam<TailCase>
{
};

// Full-scale noise, then silence: the wet output falls 120 dB below full scale within the tail the
// settings report, and the report is not more than twice what the engine needs (a host that renders
// the tail would otherwise render mostly silence).
TEST_P(EngineTail, OutputFallsBelowTheFloorWithinTheTail)
{
    constexpr float kRate = 44100.0f;
    constexpr float kFloor = 1.0e-6f;
    const auto& p = GetParam().params;
    const double tail = vl::tailSeconds(p);
    ASSERT_TRUE(std::isfinite(tail));

    const int burst = static_cast<int>(0.3f * kRate);
    const int frames = burst + static_cast<int>((tail + 1.0) * kRate);
    vltest::StereoSignal in(frames);
    const auto noise = vltest::noiseSignal(burst, 1.0f);
    std::copy(noise.left.begin(), noise.left.end(), in.left.begin());
    std::copy(noise.right.begin(), noise.right.end(), in.right.begin());
    auto engine = vltest::preparedEngine(kRate, p);
    const auto out = vltest::run(*engine, in);

    int lastAboveFloor = burst;
    for (int i = burst; i < frames; ++i)
        if (std::abs(out.left[i]) >= kFloor || std::abs(out.right[i]) >= kFloor)
            lastAboveFloor = i;
    const double rang = (lastAboveFloor - burst + 1) / static_cast<double>(kRate);
    EXPECT_LE(rang, tail) << "the wet output was above -120 dB " << rang << " s after the input stopped";
    EXPECT_LE(tail, 2.0 * rang) << "reported " << tail << " s for a tail of " << rang << " s";
}

INSTANTIATE_TEST_SUITE_P(Settings, EngineTail, ::testing::ValuesIn(tailCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reported tail follows the reverb time and the program's limits, up to the longest settings,
// and is infinite only while Infinite holds the tail.
TEST(EngineTail, FollowsTheDecaySettings)
{
    const auto rich = [](float rt, float pedal)
    {
        auto p = paramsFor(vl::RichPlate, 8);
        p.rt = rt;
        p.rtPedal = pedal;
        return p;
    };
    EXPECT_EQ(vl::tailSeconds(rich(99.0f, 1.0f)), std::numeric_limits<double>::infinity());
    // Under Infinite a pedal not fully down slides the time up to the program's longest, 70 s.
    EXPECT_GE(vl::tailSeconds(rich(99.0f, 0.9f)), 2 * 63.0);
    EXPECT_LT(vl::tailSeconds(rich(99.0f, 0.9f)), 2 * 70.0);
    EXPECT_GE(vl::tailSeconds(rich(70.0f, 1.0f)), 2 * 70.0);

    auto hall = paramsFor(vl::Hall, 1);
    hall.rt = 70.0f;
    hall.rtLow = 0;
    EXPECT_GE(vl::tailSeconds(hall), 2 * 70.0 * 1.12 * 1.5) << "the hall's factor and the longer lows";

    auto shorter = paramsFor(vl::Hall, 0);
    shorter.rt = 1.0f;
    EXPECT_LT(vl::tailSeconds(shorter), vl::tailSeconds(paramsFor(vl::Hall, 0)));
    auto laterStart = paramsFor(vl::Hall, 0);
    laterStart.predelay = 500.0f;
    EXPECT_NEAR(vl::tailSeconds(laterStart) - vl::tailSeconds(paramsFor(vl::Hall, 0)), 0.479, 1e-9);
}

} // namespace
