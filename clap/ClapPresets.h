#pragma once

#include <clap/factory/preset-discovery.h>

// The sixty programs as factory presets in a CLAP host's browser. One provider lists them as content
// of the plug-in itself, each under its host program name ("1.0 Concert Hall"), filed under its
// program family ("HALLS"); a preset's load key is its host program index, which the plug-in's
// preset-load takes. Plain C++ on the program table: indexing makes no instance and starts nothing.
namespace clapPresets
{
const clap_preset_discovery_factory& discoveryFactory();

// The host program index a load key names, or -1 for a key that names none.
int programOfLoadKey(const char* loadKey);
} // namespace clapPresets
