/*
 * Answers a CLAP host that browses for presets, through tables of plain function pointers. The
 * host asks kFactory for a provider by ID, and createProvider allocates one that remembers the
 * host's indexer. The provider declares a single location and, when asked for that location's
 * metadata, listPrograms reports the programs one after another, each with a load key.
 * programOfLoadKey turns such a key back into its index, so the two must agree on the key's
 * format.
 */
#include "clap/ClapPresets.h"

#include "engine/Programs.h"

#include <clap/plugin-features.h>

#include <cstring>
#include <string>

namespace
{
// programOfLoadKey takes keys of at most two digits, so this must not exceed 100.
constexpr int kProgramCount = vl::kNumPrograms * vl::kNumVariations;

const clap_preset_discovery_provider_descriptor kDescriptor{CLAP_VERSION_INIT, VORLANTHUS_CLAP_ID ".programs",
                                                            "Vorlanthus 2000 programs", "Fallowcrest"};

bool declareLocation(const clap_preset_discovery_indexer& indexer)
{
    // A location inside the plug-in has no path, hence the null; listPrograms accepts only this
    // same pair of kind and null path.
    const clap_preset_discovery_location location{CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Programs",
                                                  CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
    return indexer.declare_location != nullptr && indexer.declare_location(&indexer, &location);
}

bool listPrograms(uint32_t kind, const char* location,
                  const clap_preset_discovery_metadata_receiver* receiver)
{
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr || receiver == nullptr ||
        receiver->begin_preset == nullptr)
        return false;
    const clap_universal_plugin_id plugin{"clap", VORLANTHUS_CLAP_ID};
    for (int index = 0; index < kProgramCount; ++index)
    {
        const std::string name = vl::hostProgramName(index);
        const std::string key = std::to_string(index);
        if (!receiver->begin_preset(receiver, name.c_str(), key.c_str()))
            return true; // the host wants no more
        // begin_preset opened a preset, and the calls from here on describe it until the next
        // begin_preset. Each is skipped when the host leaves it null.
        if (receiver->add_plugin_id != nullptr)
            receiver->add_plugin_id(receiver, &plugin);
        if (receiver->set_flags != nullptr)
            receiver->set_flags(receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        if (receiver->add_creator != nullptr)
            receiver->add_creator(receiver, "Fallowcrest");
        if (receiver->add_feature != nullptr)
        {
            receiver->add_feature(receiver, CLAP_PLUGIN_FEATURE_AUDIO_EFFECT);
            receiver->add_feature(receiver, CLAP_PLUGIN_FEATURE_REVERB);
            // Integer division: the kNumVariations consecutive indices of one program share its
            // table row.
            receiver->add_feature(receiver, vl::kPrograms[index / vl::kNumVariations].name);
        }
    }
    return true;
}

// One provider per create: it holds nothing but the indexer it was made for.
struct Provider
{
    clap_preset_discovery_provider calls;
    const clap_preset_discovery_indexer* indexer;
};

const clap_preset_discovery_provider* createProvider(const clap_preset_discovery_indexer* indexer)
{
    auto* provider = new Provider{
        {&kDescriptor, nullptr,
         [](const clap_preset_discovery_provider* p)
         { return declareLocation(*static_cast<const Provider*>(p->provider_data)->indexer); },
         [](const clap_preset_discovery_provider* p)
         { delete static_cast<const Provider*>(p->provider_data); },
         [](const clap_preset_discovery_provider*, uint32_t kind, const char* location,
            const clap_preset_discovery_metadata_receiver* receiver)
         { return listPrograms(kind, location, receiver); },
         [](const clap_preset_discovery_provider*, const char*) -> const void* { return nullptr; }},
        indexer};
    // The lambdas capture nothing, so they find their Provider through provider_data, which can
    // only be set once the address exists. The host holds the result until it calls destroy, which
    // deletes it.
    provider->calls.provider_data = provider;
    return &provider->calls;
}

const clap_preset_discovery_factory kFactory{
    [](const clap_preset_discovery_factory*) -> uint32_t { return 1; },
    [](const clap_preset_discovery_factory*,
       uint32_t index) -> const clap_preset_discovery_provider_descriptor*
    { return index == 0 ? &kDescriptor : nullptr; },
    [](const clap_preset_discovery_factory*, const clap_preset_discovery_indexer* indexer,
       const char* id) -> const clap_preset_discovery_provider*
    {
        if (indexer == nullptr || id == nullptr || std::strcmp(id, kDescriptor.id) != 0)
            return nullptr;
        return createProvider(indexer);
    }};
} // namespace

const clap_preset_discovery_factory& clapPresets::discoveryFactory()
{
    return kFactory;
}

// Reads the digits, then writes the number back and compares: "7" gives 7, but "07" comes back as
// "7" and gives -1. The length limit keeps the index at 99 or less, so the sum can't overflow.
int clapPresets::programOfLoadKey(const char* loadKey)
{
    // The keys the provider gives: the index in decimal, without sign, spaces or leading zeros.
    if (loadKey == nullptr || loadKey[0] == '\0' || std::strlen(loadKey) > 2)
        return -1;
    int index = 0;
    for (const char* c = loadKey; *c != '\0'; ++c)
    {
        if (*c < '0' || *c > '9')
            return -1;
        index = index * 10 + (*c - '0');
    }
    return std::to_string(index) == loadKey && index < kProgramCount ? index : -1;
}
