#pragma once

// The product and maker identity shown by the header, the logo badge and the
// About panel: the same build-time values the plug-in wrappers report to hosts.
namespace kd::identity
{

#if defined(JucePlugin_Name) && defined(JucePlugin_VersionString) && defined(JucePlugin_Manufacturer)
inline constexpr const char* productName = JucePlugin_Name;
inline constexpr const char* versionText = JucePlugin_VersionString;
inline constexpr const char* makerName = JucePlugin_Manufacturer;
#else
inline constexpr const char* productName = "Vorn";
inline constexpr const char* versionText = "0.1.0";
inline constexpr const char* makerName = "Quillfern Audio";
#endif

// The maker's web address (a reserved example domain) and the page the About panel opens.
inline constexpr const char* makerHost = "quillfernaudio.example";
inline constexpr const char* makerPage = "https://quillfernaudio.example/";

} // namespace kd::identity
