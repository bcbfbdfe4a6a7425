// Cost of the reverb engine per stereo frame at 48 kHz, after a settling second, in 512-frame blocks unless
// a "block" argument says otherwise. The "per_frame" counter is the time per stereo frame, "39.1n" meaning
// 39.1 nanoseconds; absolute times vary between machines and runs, so the run ends with a summary of each
// benchmark's median and fastest time per frame as multiples of BM_BaselineTextbookPlate's from the same
// run.
// For steadier figures on a busy machine: --benchmark_repetitions=5 --benchmark_enable_random_interleaving

#include "benchmarks/TextbookPlate.h"
#include "engine/ReverbEngine.h"
#include "tests/engine/ReferenceReverb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define VL_HAS_MXCSR 1
#endif

namespace
{

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;

struct Input
{
    std::vector<float> left, right;
    explicit Input(int n, float amplitude = 0.3f) : left(n), right(n)
    {
        std::uint32_t state = 1u;
        auto next = [&]
        {
            state = state * 1664525u + 1013904223u;
            return amplitude * (static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f);
        };
        for (int i = 0; i < n; ++i)
        {
            left[i] = next();
            right[i] = next();
        }
    }
};

void reportPerFrame(benchmark::State& state, int block = kBlock)
{
    const double frames = static_cast<double>(state.iterations()) * block;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

vl::EngineParams benchmarkParams(int program)
{
    const vl::VariationDef& v = vl::kPrograms[program].variations[0];
    vl::EngineParams p;
    p.program = program;
    p.size = program == vl::Inverse ? 40 : v.size;
    p.rt = program == vl::Inverse ? 1.0f : v.rt;
    p.predelay = static_cast<float>(v.predelay);
    p.preecho = true;
    p.diffusion = v.diffusion;
    p.rtLow = v.rtLow;
    p.rtHigh = v.rtHigh;
    p.rolloff = v.rolloff;
    return p;
}

template <typename Engine>
void runBlocks(Engine& engine, const Input& in, std::vector<float>& outL, std::vector<float>& outR,
               int blocks, int block = kBlock)
{
    const int available = static_cast<int>(in.left.size()) / block;
    for (int b = 0; b < blocks; ++b)
    {
        const int at = (b % available) * block;
        engine.process(&in.left[at], &in.right[at], outL.data(), outR.data(), block);
    }
}

// Settles for a second of input, then times one block per iteration, cycling through that second.
template <typename Engine>
void timeAfterASecond(benchmark::State& state, Engine& engine, const Input& in, int block = kBlock)
{
    const int blocksPerSecond = static_cast<int>(kRate) / block;
    std::vector<float> outL(block), outR(block);
    runBlocks(engine, in, outL, outR, blocksPerSecond, block);
    int b = 0;
    for (auto _ : state)
    {
        const int at = (b++ % blocksPerSecond) * block;
        engine.process(&in.left[at], &in.right[at], outL.data(), outR.data(), block);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    reportPerFrame(state, block);
}

// The fastest repetition as well: on a busy machine other work only ever adds time.
double fastest(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void BM_Program(benchmark::State& state)
{
    const int program = static_cast<int>(state.range(0));
    state.SetLabel(vl::kPrograms[program].name);
    auto engine = std::make_unique<vl::ReverbEngine>();
    engine->prepare(kRate);
    engine->configure(benchmarkParams(program));
    const Input in(static_cast<int>(kRate));
    timeAfterASecond(state, *engine, in, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_Program)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {512}})
    ->ArgNames({"program", "block"})
    ->ComputeStatistics("min", fastest);
// Small host blocks: the per-call and per-pass overheads weigh more.
BENCHMARK(BM_Program)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {32, 64}})
    ->ArgNames({"program", "block"})
    ->ComputeStatistics("min", fastest);

// "RICH PLATES" with the Infinite time and the pedal down: the held tail steers the input gate.
void BM_HeldInfinite(benchmark::State& state)
{
    auto engine = std::make_unique<vl::ReverbEngine>();
    engine->prepare(kRate);
    vl::EngineParams p = benchmarkParams(vl::RichPlate);
    p.rt = 99.0f;
    engine->configure(p);
    const Input in(static_cast<int>(kRate));
    timeAfterASecond(state, *engine, in);
}
BENCHMARK(BM_HeldInfinite)->ComputeStatistics("min", fastest);

// The same algorithm written sample by sample with library calls per sample, for comparison.
void BM_StraightforwardForm(benchmark::State& state)
{
    const int program = static_cast<int>(state.range(0));
    state.SetLabel(vl::kPrograms[program].name);
    auto engine = std::make_unique<vltest::ReferenceReverb>();
    engine->prepare(kRate);
    engine->configure(benchmarkParams(program));
    const Input in(static_cast<int>(kRate));
    timeAfterASecond(state, *engine, in);
}
BENCHMARK(BM_StraightforwardForm)->Arg(vl::Hall)->Arg(vl::RichSplit)->Arg(vl::Inverse)->ArgName("program");

void BM_BaselineTextbookPlate(benchmark::State& state)
{
    auto plate = std::make_unique<vlbench::TextbookPlate>();
    const Input in(static_cast<int>(kRate));
    timeAfterASecond(state, *plate, in);
}
BENCHMARK(BM_BaselineTextbookPlate)->ComputeStatistics("min", fastest);

// A program and the baseline in alternating slices of 2048 frames, each slice timed on the wall clock: both
// meet the same machine load (on a shared or virtual machine it changes from one second to the next).
// The "x_baseline" counter is the median slice time of the program over the median slice time of the
// baseline.
void BM_PairedWithBaseline(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kSlice = 2048;
    const int program = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    state.SetLabel(vl::kPrograms[program].name);
    auto engine = std::make_unique<vl::ReverbEngine>();
    engine->prepare(kRate);
    engine->configure(benchmarkParams(program));
    auto plate = std::make_unique<vlbench::TextbookPlate>();
    const Input in(static_cast<int>(kRate));
    std::vector<float> outL(kSlice), outR(kSlice);
    runBlocks(*engine, in, outL, outR, static_cast<int>(kRate) / block, block);
    runBlocks(*plate, in, outL, outR, static_cast<int>(kRate) / kBlock);

    const int slicesPerSecond = static_cast<int>(kRate) / kSlice;
    std::vector<double> engineTimes, plateTimes;
    int slice = 0;
    for (auto _ : state)
    {
        const int at = (slice++ % slicesPerSecond) * kSlice;
        const auto t0 = Clock::now();
        for (int i = 0; i < kSlice; i += block)
            engine->process(&in.left[at + i], &in.right[at + i], &outL[i], &outR[i], block);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        for (int i = 0; i < kSlice; i += kBlock)
            plate->process(&in.left[at + i], &in.right[at + i], &outL[i], &outR[i], kBlock);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        engineTimes.push_back(std::chrono::duration<double>(t1 - t0).count());
        plateTimes.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    const auto median = [](std::vector<double>& v)
    {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    };
    if (!engineTimes.empty())
        state.counters["x_baseline"] = median(engineTimes) / median(plateTimes);
}
BENCHMARK(BM_PairedWithBaseline)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {32, 64, 512}})
    ->ArgNames({"program", "block"})
    ->ComputeStatistics("min", fastest);

void BM_BaselineCopy(benchmark::State& state)
{
    const Input in(kBlock);
    std::vector<float> outL(kBlock), outR(kBlock);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            outL[i] = in.left[i];
            outR[i] = in.right[i];
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    reportPerFrame(state);
}
BENCHMARK(BM_BaselineCopy);

// A tail dying away in silence. A one-second hall falls about 54 dB per second: after 17 s of silence its
// memories are in the subnormal range (after 20 s they are mostly zero). range(1) = 1 flushes subnormals
// to zero, as the plug-in's audio thread does for every block. A fixed 200 blocks (about two seconds)
// keep the measurement inside that range.
void BM_TailIntoSilence(benchmark::State& state)
{
    const int settleSeconds = static_cast<int>(state.range(0));
    const bool flush = state.range(1) != 0;
#if VL_HAS_MXCSR
    const unsigned int savedCsr = _mm_getcsr();
    if (flush)
        _mm_setcsr(savedCsr | 0x8040u); // flush to zero, denormals are zero
#else
    if (flush)
    {
        state.SkipWithError("no flush-to-zero control on this processor");
        return;
    }
#endif
    auto engine = std::make_unique<vl::ReverbEngine>();
    engine->prepare(kRate);
    vl::EngineParams p = benchmarkParams(vl::Hall);
    p.rt = 1.0f;
    engine->configure(p);
    const Input noise(static_cast<int>(kRate));
    const Input silence(kBlock, 0.0f);
    std::vector<float> outL(kBlock), outR(kBlock);
    runBlocks(*engine, noise, outL, outR, static_cast<int>(kRate) / kBlock);
    runBlocks(*engine, silence, outL, outR, settleSeconds * static_cast<int>(kRate) / kBlock);
    for (auto _ : state)
    {
        engine->process(silence.left.data(), silence.right.data(), outL.data(), outR.data(), kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    reportPerFrame(state);
#if VL_HAS_MXCSR
    _mm_setcsr(savedCsr);
#endif
}
BENCHMARK(BM_TailIntoSilence)->ArgsProduct({{0, 17}, {0, 1}})->ArgNames({"settle_s", "ftz"})->Iterations(200);

// Names compared with their numbers as numbers: block:32 before block:512.
bool naturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < a.size() && j < b.size())
    {
        if (digit(a[i]) && digit(b[j]))
        {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei]))
                ++ei;
            while (ej < b.size() && digit(b[ej]))
                ++ej;
            const long x = std::stol(a.substr(i, ei - i)), y = std::stol(b.substr(j, ej - j));
            if (x != y)
                return x < y;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

// The console output plus, at the end, each benchmark's median per_frame as a multiple of the baseline's.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    bool ReportContext(const Context& context) override { return ConsoleReporter::ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const auto paired = run.counters.find("x_baseline");
            if (paired != run.counters.end())
            {
                Entry& entry = pairedEntries[run.run_name.str()];
                entry.label = run.report_label;
                if (run.run_type != Run::RT_Aggregate)
                    entry.samples.push_back(paired->second.value);
                else if (run.aggregate_name == "median")
                    entry.median = paired->second.value;
                continue;
            }
            const auto counter = run.counters.find("per_frame");
            if (counter == run.counters.end())
                continue;
            const std::string name = run.run_name.str();
            Entry& entry = entries[name];
            if (entry.label.empty())
                entry.label = run.report_label;
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                    entry.median = counter->second.value;
                else if (run.aggregate_name == "min")
                    entry.fastest = counter->second.value;
            }
            else
            {
                entry.samples.push_back(counter->second.value);
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto baseline = entries.find("BM_BaselineTextbookPlate");
        if (baseline == entries.end())
        {
            printPaired();
            return;
        }
        const double base = baseline->second.perFrame();
        const double baseFastest = baseline->second.fastestPerFrame();
        std::printf(
            "\nTime per frame as a multiple of BM_BaselineTextbookPlate's in the same run: median (baseline "
            "%.2f ns) and fastest repetition (baseline %.2f ns)\n",
            base * 1e9, baseFastest * 1e9);
        // Programs in order, each with its block sizes from small to large.
        std::vector<std::string> names;
        for (const auto& entry : entries)
            names.push_back(entry.first);
        std::sort(names.begin(), names.end(), naturalLess);
        for (const std::string& name : names)
        {
            const Entry& entry = entries[name];
            std::printf("  %-34s %-14s median %7.2f ns x %5.2f   fastest %7.2f ns x %5.2f\n", name.c_str(),
                        entry.label.c_str(), entry.perFrame() * 1e9, entry.perFrame() / base,
                        entry.fastestPerFrame() * 1e9, entry.fastestPerFrame() / baseFastest);
        }
        printPaired();
        std::fflush(stdout);
    }

    void printPaired()
    {
        if (pairedEntries.empty())
            return;
        std::printf(
            "\nTime per frame as a multiple of the baseline's, timed in alternating slices (median):\n");
        std::vector<std::string> names;
        for (const auto& entry : pairedEntries)
            names.push_back(entry.first);
        std::sort(names.begin(), names.end(), naturalLess);
        for (const std::string& name : names)
        {
            const Entry& entry = pairedEntries[name];
            std::printf("  %-44s %-14s x %5.2f\n", name.c_str(), entry.label.c_str(), entry.perFrame());
        }
    }

private:
    struct Entry
    {
        std::string label;
        double median = -1.0;
        double fastest = -1.0;
        std::vector<double> samples;
        double fastestPerFrame() const
        {
            if (fastest >= 0.0)
                return fastest;
            return samples.empty() ? median : *std::min_element(samples.begin(), samples.end());
        }
        double perFrame() const
        {
            if (median >= 0.0 || samples.empty())
                return median;
            std::vector<double> s = samples;
            std::sort(s.begin(), s.end());
            const std::size_t n = s.size();
            return n % 2 == 1 ? s[n / 2] : 0.5 * (s[n / 2 - 1] + s[n / 2]);
        }
    };
    std::map<std::string, Entry> entries;
    std::map<std::string, Entry> pairedEntries;
};

} // namespace

int main(int argc, char** argv)
{
    // Another output format (json, csv) asked for: that format alone, without the summary.
    bool console = true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_format=", 0) == 0)
            console = std::string(argv[i]) == "--benchmark_format=console";
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    if (console)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
