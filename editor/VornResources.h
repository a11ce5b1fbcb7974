#pragma once

/** The product's built-in resources: the design document art.json, the scene's
    picture layers at 1x, 2x and 3x, and the framework's shared files, compiled
    into every module. The editor hands these three to the art store.
*/
namespace VornResources
{
    /** Number of resource identifiers in names. */
    constexpr int count = 72;

    /** The resource identifiers: "art_json", the product's layers in ASCII order at
        densities 1, 2 and 3, then the shared "charset_json", "common_json" and the logo. */
    extern const char* const names[count];

    /** The bytes of the resource with exactly this identifier, with size set to their
        number; nullptr with size 0 for a null or unknown name, or a resource that
        this build does not carry. */
    const char* getResource (const char* name, int& size);
}
