/*
 * Lists the identifiers of the product's built-in resources and looks up their bytes by exact
 * identifier. The lookup forwards to the generated BinaryData list and getter only when the build
 * defines VORN_HAS_RESOURCES; otherwise every call finds nothing. Callers walk names and ask
 * getResource for each entry.
 */
#include "VornResources.h"

#include <cstring>

#if VORN_HAS_RESOURCES
 #include "BinaryData.h"
#endif

namespace VornResources
{
    // The entries must come to count, 72: art_json, then 22 layers at three densities each (66),
    // then charset_json, common_json and the logo at three densities.
    const char* const names[count] =
    {
        "art_json",
        "bell1x_png", "bell2x_png", "bell3x_png",
        "blink1x_png", "blink2x_png", "blink3x_png",
        "clang1x_png", "clang2x_png", "clang3x_png",
        "crowd1x_png", "crowd2x_png", "crowd3x_png",
        "flashes1x_png", "flashes2x_png", "flashes3x_png",
        "lampLit1x_png", "lampLit2x_png", "lampLit3x_png",
        "lampRays1x_png", "lampRays2x_png", "lampRays3x_png",
        "mic01x_png", "mic02x_png", "mic03x_png",
        "mic1001x_png", "mic1002x_png", "mic1003x_png",
        "mic301x_png", "mic302x_png", "mic303x_png",
        "mic501x_png", "mic502x_png", "mic503x_png",
        "mic651x_png", "mic652x_png", "mic653x_png",
        "mic801x_png", "mic802x_png", "mic803x_png",
        "panel1x_png", "panel2x_png", "panel3x_png",
        "ropesFront1x_png", "ropesFront2x_png", "ropesFront3x_png",
        "spray1x_png", "spray2x_png", "spray3x_png",
        "stickGuard1x_png", "stickGuard2x_png", "stickGuard3x_png",
        "stickL1x_png", "stickL2x_png", "stickL3x_png",
        "stickLMid1x_png", "stickLMid2x_png", "stickLMid3x_png",
        "stickR1x_png", "stickR2x_png", "stickR3x_png",
        "stickRMid1x_png", "stickRMid2x_png", "stickRMid3x_png",
        "wince1x_png", "wince2x_png", "wince3x_png",
        "charset_json",
        "common_json",
        "logo1x_png", "logo2x_png", "logo3x_png",
    };

    const char* getResource (const char* name, int& size)
    {
        // Zeroed first so that every path returning nullptr leaves size at 0.
        size = 0;

        if (name == nullptr)
            return nullptr;

       #if VORN_HAS_RESOURCES
        // The generated lookup matches names by a 32-bit hash alone, so a name that is
        // not a resource could still collide with one: only ask it for exact names.
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            // A linear scan with exact comparison, so getNamedResource is asked only for a name
            // already known to be listed.
            if (std::strcmp (name, BinaryData::namedResourceList[i]) == 0)
            {
                int found = 0;

                if (const char* data = BinaryData::getNamedResource (name, found))
                {
                    size = found;
                    return data;
                }

                // A listed name whose data the getter does not return ends the search, with size
                // still 0.
                return nullptr;
            }
        }
       #endif

        return nullptr;
    }
}
