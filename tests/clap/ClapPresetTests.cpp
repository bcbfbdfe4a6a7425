// The CLAP's presets as a host's browser meets them: indexed through the preset-discovery factory
// without an instance, and loaded into one through the preset-load interface.
#include "ClapHost.h"

#include "host/Vst3Host.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <clap/factory/preset-discovery.h>

#include <set>

using namespace clap_test;
using namespace Steinberg;

namespace
{
// Filled in over several receiver calls: the name and key open an entry, and the plug-in ids,
// flags and features that follow are added to it.
struct FoundPreset
{
    std::string name, key;
    // Each id is kept as its ABI and id joined by a colon, so one string comparison checks both.
    std::vector<std::string> pluginIds, features;
    uint32_t flags = 0;
};

// A host's indexer: what the provider declares, and the presets it reports.
struct Indexer
{
    // These are shallow copies: the name and location pointers inside still belong to the
    // provider, which indexPresets destroys before it returns. Afterwards they may be compared
    // with null but not read; locationNames holds text of its own.
    std::vector<clap_preset_discovery_location> locations;
    std::vector<std::string> locationNames;
    std::vector<FoundPreset> presets;

    // The callbacks are plain C function pointers, so the lambdas capture nothing and find their
    // object through the stored this. An Indexer must therefore stay where it was built: a copy's
    // callbacks would still fill the original.
    clap_preset_discovery_indexer calls{
        CLAP_VERSION_INIT,
        "Vorlanthus test host",
        "Fallowcrest",
        "",
        "1",
        this,
        [](const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype*) { return true; },
        [](const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* location)
        {
            auto& self = *static_cast<Indexer*>(i->indexer_data);
            self.locations.push_back(*location);
            // A std::string cannot be built from a null pointer, so a missing name is stored as
            // empty text.
            self.locationNames.emplace_back(location->name != nullptr ? location->name : "");
            return true;
        },
        [](const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) { return true; },
        [](const clap_preset_discovery_indexer*, const char*) -> const void* { return nullptr; }};

    // The initialisers follow the field order of the CLAP struct. Callbacks whose data no test
    // looks at are empty functions rather than null, so the provider can call any of them.
    clap_preset_discovery_metadata_receiver receiver{
        this,
        [](const clap_preset_discovery_metadata_receiver*, int32_t, const char* message)
        { ADD_FAILURE() << "the provider reported an error: " << (message != nullptr ? message : ""); },
        [](const clap_preset_discovery_metadata_receiver* r, const char* name, const char* key)
        {
            // Opens a new entry, which last() then returns until the next preset begins. Returning
            // true tells the provider to carry on.
            of(r).presets.push_back({name != nullptr ? name : "", key != nullptr ? key : "", {}, {}, 0});
            return true;
        },
        [](const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id)
        { last(r).pluginIds.push_back(std::string(id->abi) + ":" + id->id); },
        [](const clap_preset_discovery_metadata_receiver*, const char*) {},
        [](const clap_preset_discovery_metadata_receiver* r, uint32_t flags) { last(r).flags = flags; },
        [](const clap_preset_discovery_metadata_receiver*, const char*) {},
        [](const clap_preset_discovery_metadata_receiver*, const char*) {},
        [](const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {},
        [](const clap_preset_discovery_metadata_receiver* r, const char* feature)
        { last(r).features.emplace_back(feature); },
        [](const clap_preset_discovery_metadata_receiver*, const char*, const char*) {}};

    static Indexer& of(const clap_preset_discovery_metadata_receiver* r)
    {
        return *static_cast<Indexer*>(r->receiver_data);
    }
    static FoundPreset& last(const clap_preset_discovery_metadata_receiver* r)
    {
        // Static, so that the returned reference outlives the call. It gives stray metadata
        // somewhere to land once the failure is recorded, as a callback cannot abort the provider.
        static FoundPreset none;
        auto& presets = of(r).presets;
        if (presets.empty())
        {
            ADD_FAILURE() << "metadata before the first preset";
            return none;
        }
        return presets.back();
    }
};

// The presets of the module's one provider, as a host indexes them.
std::vector<FoundPreset> indexPresets(Indexer& indexer)
{
    const auto* factory = static_cast<const clap_preset_discovery_factory*>(
        module().entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    if (factory == nullptr)
    {
        ADD_FAILURE() << "no preset-discovery factory";
        return {};
    }
    // The ASSERT macros only work in functions returning void, so this one uses EXPECT and returns
    // by hand wherever a null pointer would be used next.
    EXPECT_EQ(factory->count(factory), 1u);
    const auto* descriptor = factory->get_descriptor(factory, 0);
    EXPECT_NE(descriptor, nullptr);
    if (descriptor == nullptr)
        return {};
    // An unknown id must yield no provider at all.
    EXPECT_EQ(factory->create(factory, &indexer.calls, "no such provider"), nullptr);
    const auto* provider = factory->create(factory, &indexer.calls, descriptor->id);
    EXPECT_NE(provider, nullptr);
    if (provider == nullptr)
        return {};
    // The locations are declared through the indexer during init, so the loop below has nothing to
    // visit until it has run.
    EXPECT_TRUE(provider->init(provider));
    for (const auto& location : indexer.locations)
        EXPECT_TRUE(provider->get_metadata(provider, location.kind, location.location, &indexer.receiver));
    // The collected presets own their strings, so they outlive the provider.
    provider->destroy(provider);
    return indexer.presets;
}

// Reads the names from a VST3 instance's first program list. Without the unit interface or the
// list it returns an empty vector, which the caller's size check turns into a failure.
std::vector<std::string> vst3ProgramNames()
{
    host::Instance vst3;
    FUnknownPtr<Vst::IUnitInfo> units(vst3.controller);
    std::vector<std::string> names;
    Vst::ProgramListInfo list{};
    if (!units || units->getProgramListInfo(0, list) != kResultOk)
        return names;
    for (int32 i = 0; i < list.programCount; ++i)
    {
        // Zeroed for each program, so a call that writes nothing gives an empty name rather than
        // the previous one.
        Vst::String128 text{};
        units->getProgramName(list.id, i, text);
        names.push_back(Vst::StringConvert::convert(text));
    }
    return names;
}
} // namespace

// The browser lists the sixty programs as the plug-in's own factory content, under the names the
// VST3 gives them in its program list, each for this plug-in and filed under its program family.
TEST(ClapPresets, TheBrowserListsTheSixtyProgramsUnderTheirFamilies)
{
    ASSERT_NE(module().entry, nullptr) << "cannot load " << modulePath() << ": " << module().error;
    EXPECT_EQ(module().entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID),
              module().entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT))
        << "hosts of the draft find the same factory";
    Indexer indexer;
    const auto presets = indexPresets(indexer);

    // Fatal, because the checks below index the first location.
    ASSERT_EQ(indexer.locations.size(), 1u);
    EXPECT_EQ(indexer.locations[0].kind, (uint32_t)CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
    EXPECT_EQ(indexer.locations[0].location, nullptr) << "the presets are inside the plug-in";
    EXPECT_NE(indexer.locations[0].flags & CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, 0u);

    const auto vst3Names = vst3ProgramNames();
    // Both sizes are settled before the loop, which uses one index for both lists.
    ASSERT_EQ(vst3Names.size(), 60u);
    ASSERT_EQ(presets.size(), 60u);
    std::set<std::string> keys;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE(presets[i].name);
        EXPECT_EQ(presets[i].name, vst3Names[i]);
        keys.insert(presets[i].key);
        // Comparing whole vectors also rejects a second id or a repeated one.
        EXPECT_EQ(presets[i].pluginIds, std::vector<std::string>{std::string("clap:") + kPluginId});
        EXPECT_NE(presets[i].flags & CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, 0u);
    }
    // A set drops duplicates, so two presets sharing a key would leave 59 or fewer.
    EXPECT_EQ(keys.size(), 60u) << "every preset its own load key";
    // Spot checks by position in the reported order: the preset at index 23, for example, must
    // have CHAMBERS among its features.
    const std::pair<size_t, const char*> families[] = {{0, "HALLS"},        {19, "PLATES"},
                                                       {23, "CHAMBERS"},    {38, "RICH PLATES"},
                                                       {40, "RICH SPLITS"}, {59, "INVERSE ROOMS"}};
    for (const auto& [index, family] : families)
    {
        const auto& features = presets[index].features;
        // The features are std::string, so this compares text and not pointers.
        EXPECT_NE(std::find(features.begin(), features.end(), family), features.end())
            << presets[index].name << " is filed under " << family;
        EXPECT_NE(std::find(features.begin(), features.end(), CLAP_PLUGIN_FEATURE_REVERB), features.end());
    }
}

// A preset chosen in the browser loads its program into the instance, also the current one again
// (its edits go), and the host is asked to read the values it set. A key the browser never gave,
// or a file location, loads nothing and is reported to the host.
TEST(ClapPresets, AChosenPresetLoadsItsProgram)
{
    Indexer indexer;
    const auto presets = indexPresets(indexer);
    ASSERT_EQ(presets.size(), 60u);
    Instance plugin;
    ASSERT_TRUE(plugin);
    ASSERT_NE(plugin.presetLoad, nullptr);
    EXPECT_EQ(plugin.presetLoad, plugin.extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD_COMPAT));
    ASSERT_TRUE(plugin.activate(48000.0, 512));
    // A preset inside the plug-in has no path: the location is null and the key alone selects it.
    const auto load = [&](const std::string& key)
    {
        return plugin.presetLoad->from_location(plugin.plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                                key.c_str());
    };
    const auto size = plugin.idOf("Size");
    const auto reverbTime = plugin.idOf("Reverb Time");

    ASSERT_TRUE(load(presets[23].key)) << presets[23].name; // "3.3 Live Room": size 9, 0.6 s
    EXPECT_EQ(plugin.value(size), 9.0);
    EXPECT_NEAR(plugin.value(reverbTime), 0.6, 1e-6);
    ASSERT_FALSE(plugin.host.rescans.empty());
    // Only the latest request is examined, and other rescan flags may be set beside the values
    // one.
    EXPECT_NE(plugin.host.rescans.back() & CLAP_PARAM_RESCAN_VALUES, 0u);

    // The edit moves size from the 9 just loaded to 30 at the first frame of the block. The
    // assertion after it proves that it arrived, since otherwise the reload would have nothing to
    // undo.
    InputEvents edit;
    edit.set(0, size, 30.0);
    plugin.process(Stereo(2, std::vector<float>(512)), {{512, &edit}});
    ASSERT_EQ(plugin.value(size), 30.0);
    ASSERT_TRUE(load(presets[23].key));
    EXPECT_EQ(plugin.value(size), 9.0) << "the current program loads again";

    ASSERT_TRUE(load(presets[59].key)); // "6.9 Swell": size 40
    EXPECT_EQ(plugin.value(size), 40.0);
    // Runs a block after the load, so the 40 checked at the end has also been through processing.
    plugin.process(Stereo(2, std::vector<float>(512)), 512);

    // Near misses of an index: 60 is one past the last preset, 59, while 07 has a leading zero and
    // 1x a trailing letter.
    for (const char* bad : {"60", "-1", "07", "1x", ""})
    {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(load(bad));
    }
    EXPECT_FALSE(plugin.presetLoad->from_location(plugin.plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
                                                  nullptr, nullptr));
    // The key has the form of an index, so it is the file location that has to be refused.
    EXPECT_FALSE(
        plugin.presetLoad->from_location(plugin.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/x", "3"));
    // Five bad keys, one null key and one file location make seven, so each refusal is reported
    // once and the successful loads add nothing.
    EXPECT_EQ(plugin.host.presetLoadErrors, 7);
    EXPECT_EQ(plugin.value(size), 40.0) << "nothing loaded";
}
