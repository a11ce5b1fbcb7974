#pragma once

#include "ArtStore.h"

#include <map>
#include <memory>

namespace kd
{

// The art stores of one loaded module, one per resource table, shared by all of
// its editors. It lives while an editor holds it and goes with the last one.
class ArtStoreCache
{
public:
    ArtStoreCache() = default;

    // The live cache, or a new empty one when none is alive.
    static std::shared_ptr<ArtStoreCache> getShared();

    // The store of that resource table (keyed by the table's address), built on
    // first request; never null, and valid while the caller holds the cache.
    ArtStore* get (const ArtSource& source);

    juce::CriticalSection lock;
    std::map<const char* const*, std::unique_ptr<ArtStore>> stores;

private:
    JUCE_DECLARE_NON_COPYABLE (ArtStoreCache)
};

} // namespace kd
