#pragma once

// The product and maker identity shown by the header, the logo badge and the
// About panel: the same build-time values the plug-in wrappers report to hosts
// (juce_add_plugin's PRODUCT_NAME, VERSION and COMPANY_NAME).
#if ! (defined(JucePlugin_Name) && defined(JucePlugin_VersionString) && defined(JucePlugin_Manufacturer))
 #error "The editor framework needs the plug-in's build-time identity (JucePlugin_Name, JucePlugin_VersionString, JucePlugin_Manufacturer)"
#endif

namespace kd::identity
{

inline constexpr const char* productName = JucePlugin_Name;
inline constexpr const char* versionText = JucePlugin_VersionString;
inline constexpr const char* makerName = JucePlugin_Manufacturer;

// The maker's web address (a reserved example domain, no real company's) and the
// page the About panel opens.
inline constexpr const char* makerHost = "quillfernaudio.example";
inline constexpr const char* makerPage = "https://quillfernaudio.example/";

} // namespace kd::identity
