// vorlanthus-render against the built bundle: the tool is run as a user runs it and its files are
// read back with a WAV reader of the tests' own.
#include "DecayAnalysis.h"
#include "WavFile.h"
#include "support/ShellQuote.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The environment is read on every call, so a test run can be pointed at another bundle without a
// rebuild. A variable that is set but empty still wins over the compiled-in path, because only a
// null pointer falls through.
std::string bundlePath()
{
    if (const char* env = std::getenv("VORLANTHUS_BUNDLE"))
        return env;
    return VORLANTHUS_BUNDLE_PATH;
}

struct Result
{
    // Stays -1 when the command did not exit normally, so it cannot be mistaken for an exit code,
    // which lies between 0 and 255.
    int exitCode = -1;
    std::string out, err;
};

// Gives each test an empty folder of its own. Tests write inputs there, run() starts the tool
// through the shell, and filesOtherThan() then shows what the tool left behind.
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process's number too: other build folders may run the same test at the same time.
        dir = fs::temp_directory_path() / ("vorlanthus-render-" + std::string(info->test_suite_name()) + "-" +
                                           info->name() + "-" + std::to_string(getpid()));
        // An earlier process with the same number may have died before TearDown; its files would
        // otherwise count as output of this test. Removing a folder that does not exist is no
        // error.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Runs the tool with the built bundle unless the arguments name a plug-in themselves; home, when
    // given, is the HOME the tool sees.
    Result run(const std::vector<std::string>& args, bool withBundle = true,
               const std::string& home = {}) const
    {
        // A shell assignment in front of the command changes HOME for the tool alone, not for the
        // test process. An empty home leaves the variable as it is.
        std::string command = home.empty() ? "" : "HOME=" + shellQuoted(home) + " ";
        command += shellQuoted(VORLANTHUS_RENDER_PATH);
        // Goes before the caller's arguments. A test that passes its own --plugin must therefore
        // set withBundle to false, or the tool gets the option twice.
        if (withBundle)
            command += " --plugin " + shellQuoted(bundlePath());
        for (const auto& a : args)
            command += " " + shellQuoted(a);
        // The captured streams lie beside the test's folder, not in it: for a folder "x" they are
        // "x.stdout" and "x.stderr". Inside it, filesOtherThan() would report them as leftovers.
        const auto outFile = (dir.parent_path() / (dir.filename().string() + ".stdout")).string();
        const auto errFile = (dir.parent_path() / (dir.filename().string() + ".stderr")).string();
        command += " >" + shellQuoted(outFile) + " 2>" + shellQuoted(errFile);
        Result r;
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code: on Linux an exit with 1 comes back
        // as 256, which WEXITSTATUS turns into 1 again.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(outFile);
        r.err = slurp(errFile);
        fs::remove(outFile);
        fs::remove(errFile);
        return r;
    }

    // Reads bytes unchanged, which the PNG check needs. A file that cannot be opened gives an
    // empty string, so callers check the size or content and not an error.
    static std::string slurp(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Files other than the given inputs: a failed run must leave none, finished or partial.
    std::vector<std::string> filesOtherThan(const std::vector<std::string>& keep) const
    {
        // Compares bare names in the top folder only. Subfolders are entries too, so a test that
        // creates some has to list them in keep.
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir))
            if (std::find(keep.begin(), keep.end(), e.path().filename().string()) == keep.end())
                found.push_back(e.path().filename().string());
        return found;
    }

    // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns a Wav. After a failure it still returns, so callers assert hasTail()
    // before they measure anything.
    Wav renderImpulseResponse(const std::vector<std::string>& settings, const std::string& name = "ir.wav")
    {
        std::vector<std::string> args{"--ir", "-o", path(name), "--rate", "48000"};
        args.insert(args.end(), settings.begin(), settings.end());
        const auto r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        Wav ir;
        EXPECT_TRUE(wav::read(path(name), ir)) << "cannot read " << path(name);
        return ir;
    }

    fs::path dir;
};

// True for a file without samples, so length and tail need checks of their own.
bool allFinite(const Wav& w)
{
    for (const auto& ch : w.samples)
        for (float v : ch)
            if (!std::isfinite(v))
                return false;
    return true;
}

// A NaN sample does not show here: the comparison inside std::max is false for it and the old peak
// stays. allFinite() has to cover that case.
float peak(const Wav& w)
{
    float p = 0;
    for (const auto& ch : w.samples)
        for (float v : ch)
            p = std::max(p, std::abs(v));
    return p;
}

// Averages the channels rather than adding them, so 0.4 and 0.2 give 0.3 and the level does not
// grow with the channel count. Every channel must hold at least frames() samples.
std::vector<float> monoSum(const Wav& w)
{
    std::vector<float> m(w.frames());
    for (std::size_t i = 0; i < m.size(); ++i)
        for (const auto& ch : w.samples)
            m[i] += ch[i] / float(w.samples.size());
    return m;
}

// Whether anything sounds after the input has ended: a reverb leaves a tail.
::testing::AssertionResult hasTail(const Wav& w, std::size_t inputFrames)
{
    // Any sample that is not exactly zero counts, however quiet. If the file is no longer than the
    // input the loop finds nothing and the check fails.
    for (const auto& ch : w.samples)
        for (std::size_t i = inputFrames; i < ch.size(); ++i)
            if (ch[i] != 0.0f)
                return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected a reverb tail after the input's " << inputFrames << " frames, but frames "
           << inputFrames << " to " << w.frames() << " are silent";
}

// Sums squares from the first time up to but not including the second, in seconds, cut off at the
// end of the signal. At 48 kHz, 0.25 to 0.5 covers frames 12000 to 23999. The sum is not divided
// by the length, so only windows of similar length compare fairly.
double energy(const std::vector<float>& x, double sampleRate, double from, double to)
{
    double e = 0;
    for (auto i = std::size_t(from * sampleRate); i < std::min(x.size(), std::size_t(to * sampleRate)); ++i)
        e += double(x[i]) * x[i];
    return e;
}

// Filters first and integrates afterwards, so the curve describes the 1 kHz octave alone. A NaN
// result fails both EXPECT_NEAR and EXPECT_GT, so a decay that cannot be measured does not pass.
double t30At1k(const Wav& ir)
{
    const auto curve = decay::energyDecayCurve(decay::octaveBand(monoSum(ir), ir.sampleRate, 1000.0));
    return decay::t30(curve, ir.sampleRate);
}

// Short noise bursts four times a second.
std::vector<std::vector<float>> testSignal(int channels, int sampleRate, double seconds)
{
    // The fixed seed gives the same input on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    std::vector<std::vector<float>> s(std::size_t(channels),
                                      std::vector<float>(std::size_t(seconds * sampleRate)));
    // At 44.1 kHz a burst starts every 11025 frames and lasts 882, which is 20 ms. In a one-second
    // signal the last burst ends at 0.77 s, and the rest is silence. Each channel draws its own
    // noise. At least one channel is needed, since s[0] sets the length.
    for (std::size_t i = 0; i < s[0].size(); ++i)
        for (auto& ch : s)
            ch[i] = (i % std::size_t(sampleRate / 4)) < std::size_t(sampleRate / 50) ? noise(random) : 0.0f;
    return s;
}
} // namespace

// The measurement itself, on decays whose reverberation time is known exactly.
TEST(DecayAnalysis, MeasuresTheT30OfAKnownExponentialDecay)
{
    for (double t60 : {0.5, 2.8, 6.0})
    {
        SCOPED_TRACE("T60 " + std::to_string(t60) + " s");
        const double sr = 48000.0;
        std::mt19937 random(1);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        // One and a half times the decay time takes the envelope down to -90 dB, so the cut at the
        // end hardly bends the part that is measured.
        std::vector<float> x(std::size_t(sr * t60 * 1.5));
        // The factor is an amplitude: at t60 the exponent is -3, giving 0.001 or -60 dB. White
        // noise under one envelope decays alike in every octave, which is why all bands are held
        // to the same t60.
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = noise(random) * float(std::pow(10.0, -3.0 * double(i) / sr / t60)); // -60 dB at t60
        for (const auto& band : decay::analyseOctaveBands(x, sr))
        {
            SCOPED_TRACE(band.centreHz);
            EXPECT_NEAR(band.t30Seconds, t60, t60 * 0.05);
        }
    }
    EXPECT_TRUE(std::isnan(decay::t30(std::vector<float>(1000, 0.0f), 48000.0))) << "a flat curve has no T30";
}

TEST_F(RenderTool, RendersFilesAtTheirOwnRateAsStereoWithTheTail)
{
    struct Case
    {
        const char* name;
        int channels, sampleRate;
        bool floatInput;
        std::vector<std::string> extra;
        // Follows the output options and not the input: 24 bits by default, 32 with --float.
        int expectedBits;
    };
    const Case cases[] = {
        {"mono 16-bit 44.1 kHz, 24-bit output", 1, 44100, false, {}, 24},
        {"stereo float 48 kHz, float output", 2, 48000, true, {"--float"}, 32},
        {"stereo 16-bit 96 kHz, hall with edits",
         2,
         96000,
         false,
         {"--program", "1.0", "--set", "rtime=3.2", "--set", "inmix=2"},
         24},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const double seconds = 1.0;
        // All cases share the same two names, so from the second one on the tool also has to
        // replace an existing out.wav.
        wav::write(path("in.wav"), testSignal(c.channels, c.sampleRate, seconds), c.sampleRate, c.floatInput);
        auto args = std::vector<std::string>{path("in.wav"), "-o", path("out.wav")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("Real-time factor"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "") << "no progress bar or messages on a pipe";

        Wav out;
        ASSERT_TRUE(wav::read(path("out.wav"), out));
        EXPECT_EQ(out.sampleRate, c.sampleRate);
        EXPECT_EQ(out.channels, 2);
        EXPECT_EQ(out.bitsPerSample, c.expectedBits);
        // Together with the next check this allows the input plus up to 20 s: for the 44.1 kHz
        // case, 44100 to 926100 frames.
        EXPECT_GE(out.frames(), std::size_t(seconds * c.sampleRate)) << "shorter than the input";
        EXPECT_LE(out.frames(), std::size_t((seconds + 20.0) * c.sampleRate))
            << "longer than the tail allows";
        EXPECT_TRUE(allFinite(out));
        EXPECT_EQ(filesOtherThan({"in.wav", "out.wav"}), std::vector<std::string>{}) << "leftover files";
        EXPECT_TRUE(hasTail(out, std::size_t(seconds * c.sampleRate)));
        EXPECT_GT(peak(out), 0.01f);
    }
}

TEST_F(RenderTool, RendersTheBuiltInDemoSignalWithoutInput)
{
    const auto r = run({"-o", path("demo.wav"), "--program", "4.8"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("4.8 Infinite"), std::string::npos) << r.out;
    Wav out;
    ASSERT_TRUE(wav::read(path("demo.wav"), out));
    EXPECT_EQ(out.sampleRate, 48000);
    EXPECT_EQ(out.channels, 2);
    EXPECT_GE(out.frames(), std::size_t(4 * 48000));
    EXPECT_TRUE(allFinite(out));
    // Counts the input as 4 s. With a 20 s tail the file should reach 24 s, so the bound of 23 s
    // below leaves one second of slack.
    ASSERT_TRUE(hasTail(out, 4 * 48000));
    // The Infinite variation never dies away: the tail runs to the plug-in's 20 s tail length.
    EXPECT_GE(out.frames(), std::size_t(23 * 48000));
}

TEST_F(RenderTool, ListShowsTheSixtyProgramsAndTheParameterRanges)
{
    const auto r = run({"--list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The numbers tie the index to the program's name: 4.8 is (4 - 1) * 10 + 8 = 38 and 6.9 is 59.
    // The spaces are part of the match, so a change to the column layout fails here.
    for (const char* expected : {"Programs (60)", " 0  1.0 Concert Hall", "38  4.8 Infinite", "59  6.9 Swell",
                                 "rtime", "Reverb Time", "0.1 s to Infinite", "inmix",
                                 "0 STEREO, 1 LEFT MONO, 2 L+R MONO", "predelay", "0 to 999 ms", "trimL"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << "missing \"" << expected << "\" in\n" << r.out;
}

TEST_F(RenderTool, ImpulseResponseWritesThePlotAndTheT30Table)
{
    const auto r = run({"--ir", "--program", "1.0", "-o", path("hall.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* band : {"125 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz", "4 kHz", "8 kHz"})
        EXPECT_NE(r.out.find(band), std::string::npos) << band << " missing in\n" << r.out;
    // The plot takes the output's name with its extension replaced, so hall.wav brings hall.png.
    const auto png = slurp(path("hall.png"));
    // Must stop the test here: substr(1, 3) throws on an empty string. A PNG file starts with an
    // eight-byte signature whose second to fourth bytes spell the name.
    ASSERT_GE(png.size(), 8u) << "no plot written";
    EXPECT_EQ(png.substr(1, 3), "PNG");
    Wav ir;
    ASSERT_TRUE(wav::read(path("hall.wav"), ir));
    // No --float was given: impulse responses are written as float anyway.
    EXPECT_TRUE(ir.isFloat);
}

TEST_F(RenderTool, ConcertHallDecaysInTheProgramsReverbTime)
{
    // 1.0 Concert Hall: reverb time 2.5 s times the hall's factor 1.12.
    const auto ir = renderImpulseResponse({"--program", "1.0"});
    // Skips frame 0, so a response that holds nothing but a first sample does not count as reverb.
    ASSERT_TRUE(hasTail(ir, 1));
    // Accepts 2.38 to 3.22 s.
    EXPECT_NEAR(t30At1k(ir), 2.8, 2.8 * 0.15);
}

TEST_F(RenderTool, ProgramAndParameterOptionsTakeEffect)
{
    const auto shortHall = renderImpulseResponse({"--program", "1.0", "--set", "rtime=1.5"}, "short.wav");
    const auto longHall = renderImpulseResponse({"--program", "1.0", "--set", "rtime=4"}, "long.wav");
    const auto inverse = renderImpulseResponse({"--program", "6.0"}, "inverse.wav"); // rises over 0.5 s
    ASSERT_TRUE(hasTail(shortHall, 1)) << "rtime 1.5";
    ASSERT_TRUE(hasTail(longHall, 1)) << "rtime 4";
    ASSERT_TRUE(hasTail(inverse, 1)) << "program 6.0";

    // The set times differ by a factor of 4 / 1.5, about 2.7. Asking for 1.8 leaves room for
    // measuring error, yet fails if the option is ignored, when both would come out equal.
    const double shortT30 = t30At1k(shortHall), longT30 = t30At1k(longHall);
    EXPECT_GT(longT30, shortT30 * 1.8)
        << "T30 with rtime 1.5: " << shortT30 << " s, with rtime 4: " << longT30 << " s";

    // An inverse room grows louder over its reverb time where a hall falls away.
    const auto rising = monoSum(inverse);
    // The early window starts at 2 ms, about frame 96, to keep the very start of the response out
    // of the sum. The windows last 248 and 250 ms, close enough to compare their sums directly.
    EXPECT_GT(energy(rising, inverse.sampleRate, 0.25, 0.5), energy(rising, inverse.sampleRate, 0.002, 0.25));
    const auto falling = monoSum(shortHall);
    EXPECT_LT(energy(falling, shortHall.sampleRate, 0.25, 0.5),
              energy(falling, shortHall.sampleRate, 0.002, 0.25));
}

TEST_F(RenderTool, MistakesGiveOneErrorLineAndNoOutputFile)
{
    wav::write(path("in.wav"), testSignal(1, 44100, 0.2), 44100, false);
    {
        // The inner block closes the stream, so the text is on disk before the tool opens the
        // file.
        std::ofstream notAudio(path("notes.wav"));
        notAudio << "not audio";
    }
    fs::create_directories(dir / "empty.vst3");
    fs::create_directories(dir / "empty.lv2");
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        // False for the cases that bring their own --plugin.
        bool withBundle;
    };
    const std::string out = path("out.wav");
    // Each case has one mistake and is otherwise valid, so the error can only come from that.
    // Several sit just past a limit: inmix ends at 2 and the program index at 59.
    std::vector<Case> cases = {
        {"unknown option", {"--loud", "-o", out}, true},
        {"no output", {path("in.wav")}, true},
        {"output not a WAV", {"-o", path("out.mp3")}, true},
        {"two inputs", {path("in.wav"), path("in.wav"), "-o", out}, true},
        {"set without value", {"--set", "rtime", "-o", out}, true},
        {"unknown parameter", {"--set", "loudness=3", "-o", out}, true},
        {"choice out of range", {"--set", "inmix=3", "-o", out}, true},
        {"number out of range", {"--set", "predelay=2000", "-o", out}, true},
        {"not a number", {"--set", "size=big", "-o", out}, true},
        {"program 7", {"--program", "7.1", "-o", out}, true},
        {"program index 60", {"--program", "60", "-o", out}, true},
        {"block size 0", {"--block", "0", "-o", out}, true},
        {"missing input", {path("missing.wav"), "-o", out}, true},
        {"input not audio", {path("notes.wav"), "-o", out}, true},
        {"output folder missing", {"-o", path("nowhere/out.wav")}, true},
        {"missing plug-in", {"--plugin", path("missing.vst3"), "-o", out}, false},
        {"empty bundle", {"--plugin", path("empty.vst3"), "-o", out}, false},
    };
#ifdef VORLANTHUS_LV2_BUNDLE_PATH
    cases.push_back({"empty LV2 bundle", {"--plugin", path("empty.lv2"), "-o", out}, false});
#endif
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto r = run(c.args, c.withBundle);
        EXPECT_NE(r.exitCode, 0);
        // Exactly one newline means a single, finished line: neither a usage text after it nor a
        // message without its line end would pass.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("error: "), std::string::npos) << r.err;
        // Checked after every case without cleaning up in between, so a file left by one case
        // makes the following ones fail too. The first failing case is the one to look at.
        EXPECT_EQ(filesOtherThan({"in.wav", "notes.wav", "empty.vst3", "empty.lv2"}),
                  std::vector<std::string>{});
    }
}

#ifdef VORLANTHUS_LV2_BUNDLE_PATH
namespace
{
std::string lv2BundlePath()
{
    if (const char* env = std::getenv("VORLANTHUS_LV2_BUNDLE"))
        return env;
    return VORLANTHUS_LV2_BUNDLE_PATH;
}

// A copy of the LV2 bundle in HOME's LV2 folder, as an install leaves one, that LV2 hosts read before
// any bundle they are given and would prefer even if read later: it claims a newer version. Its library
// is not one, so nothing can be rendered through it.
fs::path installUnloadableNewerCopy(const fs::path& home)
{
    // The path must not end in a slash: filename() would then be empty and the copy would lose its
    // folder name.
    const fs::path source = lv2BundlePath();
    const auto copy = home / ".lv2" / source.filename();
    fs::create_directories(copy.parent_path());
    fs::copy(source, copy, fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(copy))
    {
        // Only the content changes. The file keeps its name, so whatever the bundle's description
        // says about it still points to an existing file.
        if (e.path().extension() == ".so")
            std::ofstream(e.path(), std::ios::trunc) << "not a library";
        if (e.path().extension() != ".ttl")
            continue;
        std::string text;
        {
            // The reader is closed at the end of this block, before the same file is truncated and
            // written.
            std::ifstream in(e.path());
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        for (const std::string key : {"lv2:minorVersion", "lv2:microVersion"})
            for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
            {
                // The search starts behind the key because the key itself holds a digit, the 2 in
                // "lv2". So "lv2:minorVersion 4 ;" becomes "lv2:minorVersion 999 ;". The replaced
                // text lies after the match, so the outer search can go on from there.
                const auto digits = text.find_first_of("0123456789", at + key.size());
                const auto end = text.find_first_not_of("0123456789", digits);
                if (digits != std::string::npos && end != std::string::npos)
                    text.replace(digits, end - digits, "999");
            }
        std::ofstream(e.path(), std::ios::trunc) << text;
    }
    return copy;
}
} // namespace

TEST_F(RenderTool, RendersTheGivenLv2BundleWhateverCopyIsInstalled)
{
    // Lies inside the test's folder, so TearDown removes it and the user's real home is not
    // touched.
    const auto home = dir / "home";
    const auto copy = installUnloadableNewerCopy(home);

    // The control run: it names the broken copy itself, under the same HOME as the real run.
    const auto throughCopy = run({"--plugin", copy.string(), "--ir", "-o", path("copy.wav")}, false, home);
    // Has to stop the test, since a copy that loads would make the second run prove nothing about
    // which bundle was used.
    ASSERT_NE(throughCopy.exitCode, 0) << "the installed copy was meant to be unloadable";
    EXPECT_NE(throughCopy.err.find("cannot load the plug-in"), std::string::npos) << throughCopy.err;

    // So a render that works came from the bundle given.
    const auto r =
        run({"--plugin", lv2BundlePath(), "--ir", "--program", "1.0", "-o", path("given.wav")}, false, home);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Wav ir;
    ASSERT_TRUE(wav::read(path("given.wav"), ir));
    ASSERT_TRUE(hasTail(ir, 1));
    // The same bounds as for the hall through the default bundle, so the LV2 build must also apply
    // the program and not merely make sound.
    EXPECT_NEAR(t30At1k(ir), 2.8, 2.8 * 0.15);
}

#endif
