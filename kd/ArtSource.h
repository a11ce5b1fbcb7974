#pragma once

namespace kd
{

// The built-in resources a product hands to the framework: a table of resource
// identifiers, its length, and the function that returns a resource's bytes.
// The table's address also identifies the resources in the process-wide cache.
struct ArtSource
{
    using Lookup = const char* (*) (const char* name, int& size);

    const char* const* names = nullptr;
    int count = 0;
    Lookup getResource = nullptr;
};

} // namespace kd
