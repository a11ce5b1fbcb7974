// The module's one exported symbol, clap_entry, and the plug-in factory behind it.

#include "ClapDescriptor.h"
#include "ClapPlugin.h"

#include <cstring>

namespace
{
uint32_t CLAP_ABI pluginCount (const clap_plugin_factory_t*)
{
    return 1;
}

// Only index 0 exists, matching the count of one; any other index returns nullptr.
const clap_plugin_descriptor_t* CLAP_ABI pluginDescriptor (const clap_plugin_factory_t*, uint32_t index)
{
    return index == 0 ? &getClapDescriptor() : nullptr;
}

// The host's requested id goes unchanged to ClapPlugin::create, which decides whether it matches.
const clap_plugin_t* CLAP_ABI createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
{
    return ClapPlugin::create (host, pluginId);
}

const clap_plugin_factory_t pluginFactory { pluginCount, pluginDescriptor, createPlugin };

// Reports success without doing any setup.
bool CLAP_ABI entryInit (const char*)
{
    return true;
}

void CLAP_ABI entryDeinit()
{
}

// Only the plug-in factory is offered; a null or unknown id returns nullptr.
const void* CLAP_ABI entryGetFactory (const char* factoryId)
{
    return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &pluginFactory : nullptr;
}
} // namespace

// extern "C" keeps the symbol unmangled, so a host can look up clap_entry by name.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry { vornClapVersion, entryInit, entryDeinit, entryGetFactory };
