/*
 * Builds the CLAP descriptor of the module's single plug-in once, from JUCE's build-time plug-in
 * macros, and returns a reference to that static object.
 */
#include "ClapDescriptor.h"

#include <juce_core/juce_core.h>

const clap_plugin_descriptor_t& getClapDescriptor() noexcept
{
    // CLAP reads this list up to its nullptr terminator.
    static const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT,
                                      CLAP_PLUGIN_FEATURE_STEREO,
                                      CLAP_PLUGIN_FEATURE_MONO,
                                      nullptr };

    // Fields in declaration order: id, name, vendor, then url, manual and support URLs (left
    // empty), version, description.
    static const clap_plugin_descriptor_t descriptor {
        vornClapVersion,
        JUCE_STRINGIFY (JucePlugin_CFBundleIdentifier),
        JucePlugin_Name,
        JucePlugin_Manufacturer,
        "",
        "",
        "",
        JucePlugin_VersionString,
        JucePlugin_Desc,
        features
    };

    return descriptor;
}
