// The cost of the plug-in beside other reverbs, as a host sees it: each program family and each installed
// peer through lilv at 48 kHz in blocks of 512 frames, pinned to one core, timed in interleaved rounds
// against the textbook plate (benchmarks/TextbookPlate.h, as an LV2 plug-in). Times vary between machines
// and with their load, so each round's times are divided by the plate's of the same round and the table
// gives the median ratio over the rounds. Then the resident memory each added instance costs, measured in
// a process of its own per target. Last, what each of our programs costs on digital silence (after a tail
// has died away) against the same program on the noise, timed in the same rounds.
//   vorlanthus_peer_table [--rounds N] [--slice-seconds S] [--cpu N] [--instances N] [--bundle PATH]
//                         [--compare PATH]
// --bundle times another build's LV2 bundle in place of this build's; --compare times another build's
// bundle beside this build's, in the same rounds (its rows start with "before"). Peers that are not
// installed are listed as such. Linux only (the process's affinity and memory).

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kAtomCapacity = 65536;
// Seconds of silence run before the silent rows are timed: long enough for every program's tail to fall
// below the smallest normal number.
constexpr int kSilenceBeforeTiming = 120;

struct Target
{
    std::string label;
    std::string uri;
    std::vector<std::pair<std::string, float>> controls; // by port symbol; the others keep their defaults
    bool monoIn = false;                                 // feeds the first audio input only
    int world = 0;       // 0: this build's bundle and the system's plug-ins; 1: the compared bundle
    bool silent = false; // fed digital silence instead of the noise
    int noisyTwin = -1;  // for a silent row: the index of the same plug-in's row on the noise
};

std::vector<Target> targets(bool compared)
{
    const std::string ours = VORLANTHUS_LV2_URI;
    std::vector<Target> list = {{"textbook plate (baseline)", VORLANTHUS_PLATE_URI, {}, false}};
    // The first variation of each program: host program index = program x 10.
    const std::pair<const char*, int> programs[] = {{"1.0 Hall", 0},        {"2.0 Plate", 10},
                                                    {"3.0 Chamber", 20},    {"4.0 Rich Plate", 30},
                                                    {"5.0 Rich Split", 40}, {"6.0 Inverse", 50}};
    std::vector<Target> silentRows;
    for (int world = 0; world < (compared ? 2 : 1); ++world)
        for (const auto& [name, index] : programs)
        {
            Target target{std::string(world == 0 ? "ours " : "before ") + name,
                          ours,
                          {{"program", static_cast<float>(index)}}};
            target.world = world;
            target.noisyTwin = static_cast<int>(list.size());
            list.push_back(target);
            target.label += " on silence";
            target.silent = true;
            silentRows.push_back(target);
        }
    list.push_back({"GxReverb-Stereo",
                    "http://guitarix.sourceforge.net/plugins/gx_reverb_stereo#_reverb_stereo",
                    {},
                    false});
    list.push_back({"SWH plate (mono in)", "http://plugin.org.uk/swh-plugins/plate", {}, true});
    list.push_back({"zita-reverb (Guitarix)",
                    "http://guitarix.sourceforge.net/plugins/gx_zita_rev1_stereo#_zita_rev1_stereo",
                    {},
                    false});
    list.push_back({"Dragonfly Plate", "urn:dragonfly:plate", {}, false});
    list.push_back({"Dragonfly Hall", "https://github.com/michaelwillis/dragonfly-reverb", {}, false});
    list.push_back({"ACE Reverb (Ardour)", "urn:ardour:a-reverb", {}, false});
    list.insert(list.end(), silentRows.begin(), silentRows.end());
    return list;
}

// The input: uniform noise at -10 dBFS peak, a second of it, played in a loop.
struct Noise
{
    std::vector<float> left, right;
    explicit Noise(bool silent = false)
        : left(static_cast<std::size_t>(kRate)), right(static_cast<std::size_t>(kRate))
    {
        if (silent)
            return;
        std::uint32_t state = 1u;
        const auto next = [&]
        {
            state = state * 1664525u + 1013904223u;
            return 0.3f * (static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f);
        };
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = next();
            right[i] = next();
        }
    }
};

// The host features the plug-ins ask for: URIDs, the block-length options and a worker that does its
// work at once, on the thread that schedules it.
struct Urids
{
    std::vector<std::string> uris;
    LV2_URID_Map map{this,
                     [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
                     {
                         auto& list = static_cast<Urids*>(h)->uris;
                         for (std::size_t i = 0; i < list.size(); ++i)
                             if (list[i] == uri)
                                 return static_cast<LV2_URID>(i + 1);
                         list.emplace_back(uri);
                         return static_cast<LV2_URID>(list.size());
                     }};
    LV2_URID_Unmap unmap{this,
                         [](LV2_URID_Unmap_Handle h, LV2_URID urid) -> const char*
                         {
                             auto& list = static_cast<Urids*>(h)->uris;
                             return urid >= 1 && urid <= list.size() ? list[urid - 1].c_str() : nullptr;
                         }};
    LV2_URID id(const char* uri) { return map.map(map.handle, uri); }
};

class Running
{
public:
    Running(LilvWorld* world, const LilvPlugin* plugin, const Target& target, Urids& urids)
        : plugin(plugin), urids(urids)
    {
        const std::int32_t minBlock = 1, maxBlock = kBlock;
        const float rate = static_cast<float>(kRate);
        const LV2_URID intType = urids.id(LV2_ATOM__Int), floatType = urids.id(LV2_ATOM__Float);
        options = {{LV2_OPTIONS_INSTANCE, 0, urids.id(LV2_BUF_SIZE__minBlockLength), sizeof(minBlock),
                    intType, &minBlockValue},
                   {LV2_OPTIONS_INSTANCE, 0, urids.id(LV2_BUF_SIZE__maxBlockLength), sizeof(maxBlock),
                    intType, &maxBlockValue},
                   {LV2_OPTIONS_INSTANCE, 0, urids.id(LV2_BUF_SIZE__nominalBlockLength), sizeof(maxBlock),
                    intType, &maxBlockValue},
                   {LV2_OPTIONS_INSTANCE, 0, urids.id("http://lv2plug.in/ns/ext/parameters#sampleRate"),
                    sizeof(rate), floatType, &rateValue},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        minBlockValue = minBlock;
        maxBlockValue = maxBlock;
        rateValue = rate;
        schedule = {this, &Running::scheduleWork};
        mapFeature = {LV2_URID__map, &urids.map};
        unmapFeature = {LV2_URID__unmap, &urids.unmap};
        optionsFeature = {LV2_OPTIONS__options, options.data()};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        scheduleFeature = {LV2_WORKER__schedule, &schedule};
        const LV2_Feature* features[] = {&mapFeature,     &unmapFeature,    &optionsFeature,
                                         &boundedFeature, &scheduleFeature, nullptr};
        instance = lilv_plugin_instantiate(plugin, kRate, features);
        if (instance == nullptr)
            return;
        worker = static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(instance, LV2_WORKER__interface));

        LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
        LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
        const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
        std::vector<float> defaults(count), mins(count), maxs(count);
        lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
        controlValues.assign(count, 0.0f);
        atoms.resize(count);
        for (std::uint32_t p = 0; p < count; ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            const bool isInput = lilv_port_is_a(plugin, port, input);
            if (lilv_port_is_a(plugin, port, audio))
            {
                audioBuffers.emplace_back(kBlock, 0.0f);
                float* buffer = audioBuffers.back().data();
                lilv_instance_connect_port(instance, p, buffer);
                if (isInput && (!target.monoIn || inputs.empty()))
                    inputs.push_back(buffer);
                else if (!isInput)
                    outputs.push_back(buffer);
            }
            else if (lilv_port_is_a(plugin, port, control))
            {
                float value = std::isnan(defaults[p]) ? 0.0f : defaults[p];
                const char* symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
                for (const auto& [name, v] : target.controls)
                    if (name == symbol)
                        value = v;
                controlValues[p] = value;
                lilv_instance_connect_port(instance, p, &controlValues[p]);
            }
            else if (lilv_port_is_a(plugin, port, atom))
            {
                atoms[p].reset(new LV2_Atom_Sequence[kAtomCapacity / sizeof(LV2_Atom_Sequence)]);
                (isInput ? atomInputs : atomOutputs).push_back(atoms[p].get());
                lilv_instance_connect_port(instance, p, atoms[p].get());
            }
            else
            {
                audioBuffers.emplace_back(kBlock, 0.0f); // CV and others: silence
                lilv_instance_connect_port(instance, p, audioBuffers.back().data());
            }
        }
        for (LilvNode* node : {audio, control, input, atom})
            lilv_node_free(node);
        lilv_instance_activate(instance);
    }

    ~Running()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    bool ok() const { return instance != nullptr && !inputs.empty() && outputs.size() >= 2; }

    // Runs one block from the noise at `at`; returns the seconds spent in the plug-in's run.
    double runBlock(const Noise& noise, std::size_t at)
    {
        for (std::size_t c = 0; c < inputs.size(); ++c)
            std::memcpy(inputs[c], (c % 2 == 0 ? noise.left : noise.right).data() + at,
                        kBlock * sizeof(float));
        for (LV2_Atom_Sequence* sequence : atomInputs)
        {
            sequence->atom.type = urids.id(LV2_ATOM__Sequence);
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->body = {0, 0};
        }
        for (LV2_Atom_Sequence* sequence : atomOutputs)
        {
            sequence->atom.type = urids.id(LV2_ATOM__Chunk);
            sequence->atom.size = kAtomCapacity - sizeof(LV2_Atom);
        }
        const auto start = std::chrono::steady_clock::now();
        lilv_instance_run(instance, kBlock);
        const auto end = std::chrono::steady_clock::now();
        deliverResponses();
        return std::chrono::duration<double>(end - start).count();
    }

    // Runs `blocks` blocks through the noise from block `first` on; returns the seconds in run.
    double runBlocks(const Noise& noise, int first, int blocks)
    {
        const int perLoop = static_cast<int>(noise.left.size()) / kBlock;
        double seconds = 0.0;
        for (int b = 0; b < blocks; ++b)
            seconds += runBlock(noise, static_cast<std::size_t>((first + b) % perLoop) * kBlock);
        return seconds;
    }

private:
    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle h, std::uint32_t size, const void* data)
    {
        auto* self = static_cast<Running*>(h);
        if (self->worker == nullptr || self->worker->work == nullptr)
            return LV2_WORKER_ERR_UNKNOWN;
        return self->worker->work(lilv_instance_get_handle(self->instance), &Running::respond, self, size,
                                  data);
    }

    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, std::uint32_t size, const void* data)
    {
        auto* self = static_cast<Running*>(h);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        self->responses.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    void deliverResponses()
    {
        if (worker == nullptr)
            return;
        for (const auto& response : responses)
            if (worker->work_response != nullptr)
                worker->work_response(lilv_instance_get_handle(instance),
                                      static_cast<std::uint32_t>(response.size()), response.data());
        responses.clear();
        if (worker->end_run != nullptr)
            worker->end_run(lilv_instance_get_handle(instance));
    }

    const LilvPlugin* plugin;
    Urids& urids;
    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;
    std::vector<std::vector<std::uint8_t>> responses;
    std::int32_t minBlockValue = 0, maxBlockValue = 0;
    float rateValue = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Worker_Schedule schedule{};
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{}, scheduleFeature{};
    std::vector<std::vector<float>> audioBuffers;
    std::vector<float> controlValues;
    std::vector<std::unique_ptr<LV2_Atom_Sequence[]>> atoms;
    std::vector<float*> inputs, outputs;
    std::vector<LV2_Atom_Sequence*> atomInputs, atomOutputs;
};

double residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Resident memory added per instance beyond the first (which also brings in the library and its shared
// data), each one activated and run for a second; in a child process, so that no target's pages linger
// into another's figure. Negative when it could not be measured.
double addedBytesPerInstance(LilvWorld* world, const LilvPlugin* plugin, const Target& target, int count,
                             const Noise& noise)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipeEnds[0]);
        Urids urids;
        std::vector<std::unique_ptr<Running>> instances;
        instances.push_back(std::make_unique<Running>(world, plugin, target, urids));
        double result = -1.0;
        if (instances.back()->ok())
        {
            instances.back()->runBlocks(noise, 0, 8);
            const double before = residentBytes();
            for (int i = 0; i < count; ++i)
            {
                instances.push_back(std::make_unique<Running>(world, plugin, target, urids));
                if (!instances.back()->ok())
                    break;
                instances.back()->runBlocks(noise, 0, static_cast<int>(kRate) / kBlock);
            }
            if (instances.back()->ok())
                result = (residentBytes() - before) / count;
        }
        const ssize_t written = write(pipeEnds[1], &result, sizeof(result));
        _exit(written == sizeof(result) ? 0 : 1); // no teardown: only the figure matters
    }
    close(pipeEnds[1]);
    double result = -1.0;
    if (child < 0 || read(pipeEnds[0], &result, sizeof(result)) != sizeof(result))
        result = -1.0;
    close(pipeEnds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return result;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const std::size_t below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, v.size() - 1);
    return v[below] + (at - static_cast<double>(below)) * (v[above] - v[below]);
}

int lastAllowedCpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 0;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
        if (CPU_ISSET(cpu, &set))
            return cpu;
    return 0;
}

std::string bundleUri(const std::string& path)
{
    std::string uri = "file://" + path;
    if (uri.back() != '/')
        uri += '/';
    return uri;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 21, cpu = lastAllowedCpu(), memoryInstances = 8;
    std::string ourBundle = VORLANTHUS_LV2_BUNDLE_PATH, comparedBundle;
    double sliceSeconds = 1.0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--slice-seconds")
            sliceSeconds = std::max(0.05, std::atof(argv[i + 1]));
        else if (option == "--cpu")
            cpu = std::atoi(argv[i + 1]);
        else if (option == "--instances")
            memoryInstances = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--bundle")
            ourBundle = argv[i + 1];
        else if (option == "--compare")
            comparedBundle = argv[i + 1];
        else
        {
            std::fprintf(
                stderr,
                "usage: %s [--rounds N] [--slice-seconds S] [--cpu N] [--instances N] [--bundle PATH] "
                "[--compare PATH]\n",
                argv[0]);
            return 2;
        }
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof(set), &set) != 0)
    {
        std::fprintf(stderr, "cannot pin to CPU %d\n", cpu);
        return 1;
    }

    // The system's plug-ins, then the two bundles of this build (a copy of ours installed for the user
    // is not looked at). A compared bundle carries the same plug-in URI, so it gets a world of its own.
    const bool compared = !comparedBundle.empty();
    LilvWorld* worlds[2] = {};
    for (int w = 0; w < (compared ? 2 : 1); ++w)
    {
        worlds[w] = lilv_world_new();
        LilvNode* path = lilv_new_string(worlds[w], "/usr/lib/lv2:/usr/local/lib/lv2");
        lilv_world_set_option(worlds[w], LILV_OPTION_LV2_PATH, path);
        lilv_node_free(path);
        lilv_world_load_all(worlds[w]);
        const std::string bundles[] = {w == 0 ? ourBundle : comparedBundle,
                                       std::string(VORLANTHUS_PLATE_BUNDLE_PATH)};
        for (const std::string& bundle : bundles)
        {
            LilvNode* node = lilv_new_uri(worlds[w], bundleUri(bundle).c_str());
            lilv_world_load_bundle(worlds[w], node);
            lilv_node_free(node);
        }
    }

    const Noise noise, silence(true);
    std::vector<Target> present;
    std::vector<const LilvPlugin*> found;
    std::vector<std::string> missing;
    std::vector<int> presentIndex; // of each listed target, -1 when missing
    for (const Target& target : targets(compared))
    {
        LilvWorld* world = worlds[target.world];
        LilvNode* uri = lilv_new_uri(world, target.uri.c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        if (plugin == nullptr || (target.silent && presentIndex[target.noisyTwin] < 0))
        {
            presentIndex.push_back(-1);
            if (!target.silent)
                missing.push_back(target.label + " (" + target.uri + ")");
            continue;
        }
        presentIndex.push_back(static_cast<int>(present.size()));
        present.push_back(target);
        if (target.silent)
            present.back().noisyTwin = presentIndex[target.noisyTwin];
        found.push_back(plugin);
    }
    if (present.empty() || present.front().uri != VORLANTHUS_PLATE_URI)
    {
        std::fprintf(stderr, "the textbook plate's bundle did not load: %s\n", VORLANTHUS_PLATE_BUNDLE_PATH);
        return 1;
    }

    // Memory first, in child processes forked before this one has run any plug-in.
    std::vector<double> memory(present.size());
    for (std::size_t t = 0; t < present.size(); ++t)
        memory[t] = present[t].silent ? -1.0
                                      : addedBytesPerInstance(worlds[present[t].world], found[t], present[t],
                                                              memoryInstances, noise);

    Urids urids;
    std::vector<std::unique_ptr<Running>> running;
    for (std::size_t t = 0; t < present.size(); ++t)
    {
        running.push_back(std::make_unique<Running>(worlds[present[t].world], found[t], present[t], urids));
        if (!running.back()->ok())
        {
            std::fprintf(stderr, "%s did not instantiate with two outputs\n", present[t].label.c_str());
            return 1;
        }
        running.back()->runBlocks(noise, 0, 2 * static_cast<int>(kRate) / kBlock); // tails and caches settle
        if (present[t].silent) // the tail of the noise dies away, as after the end of a song
            running.back()->runBlocks(silence, 0, kSilenceBeforeTiming * static_cast<int>(kRate) / kBlock);
    }

    // Each round runs every target for one slice, in an order rotated from round to round and reversed
    // every other round, so that none always follows the same neighbour; a target's slice is timed block by
    // block inside run only.
    const int sliceBlocks = std::max(1, static_cast<int>(sliceSeconds * kRate / kBlock));
    std::vector<std::vector<double>> nsPerFrame(present.size()), ratio(present.size()),
        toNoise(present.size());
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<double> seconds(present.size());
        const std::size_t n = present.size();
        for (std::size_t k = 0; k < n; ++k)
        {
            const std::size_t rotated = (k + static_cast<std::size_t>(round)) % n;
            const std::size_t t = round % 2 == 0 ? rotated : n - 1 - rotated;
            seconds[t] =
                running[t]->runBlocks(present[t].silent ? silence : noise, round * sliceBlocks, sliceBlocks);
        }
        for (std::size_t t = 0; t < present.size(); ++t)
        {
            nsPerFrame[t].push_back(seconds[t] * 1e9 / (static_cast<double>(sliceBlocks) * kBlock));
            ratio[t].push_back(seconds[t] / seconds[0]);
            if (present[t].silent)
                toNoise[t].push_back(seconds[t] / seconds[static_cast<std::size_t>(present[t].noisyTwin)]);
        }
    }

    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    char date[32] = {};
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::printf("LV2 through lilv, %.0f Hz, blocks of %d, pinned to CPU %d; %d interleaved rounds of %.2f s "
                "each; %s on %s\n\n",
                kRate, kBlock, cpu, rounds, sliceBlocks * kBlock / kRate, date, host);
    std::printf(
        "| Target | x plate (median) | quartiles | ns per frame (median) | MiB per added instance |\n");
    std::printf("|---|---|---|---|---|\n");
    for (std::size_t t = 0; t < present.size(); ++t)
    {
        if (present[t].silent)
            continue;
        char mib[32];
        if (memory[t] < 0.0)
            std::snprintf(mib, sizeof(mib), "n/a");
        else
            std::snprintf(mib, sizeof(mib), "%.2f", memory[t] / (1024.0 * 1024.0));
        std::printf("| %s | %.2f | %.2f - %.2f | %.1f | %s |\n", present[t].label.c_str(), median(ratio[t]),
                    quantile(ratio[t], 0.25), quantile(ratio[t], 0.75), median(nsPerFrame[t]), mib);
    }
    std::printf("\nOn digital silence, %d s after the noise stopped:\n\n", kSilenceBeforeTiming);
    std::printf("| Target | x the same on noise (median) | quartiles | ns per frame (median) |\n");
    std::printf("|---|---|---|---|\n");
    for (std::size_t t = 0; t < present.size(); ++t)
        if (present[t].silent)
            std::printf("| %s | %.3f | %.3f - %.3f | %.2f |\n", present[t].label.c_str(), median(toNoise[t]),
                        quantile(toNoise[t], 0.25), quantile(toNoise[t], 0.75), median(nsPerFrame[t]));
    for (const std::string& name : missing)
        std::printf("\nnot installed, left out: %s", name.c_str());
    std::printf("\n");
    running.clear();
    for (LilvWorld* world : worlds)
        if (world != nullptr)
            lilv_world_free(world);
    return 0;
}
