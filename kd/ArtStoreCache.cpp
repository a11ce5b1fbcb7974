#include "ArtStoreCache.h"

namespace kd
{
namespace
{
// The process-wide handle: a weak reference only, so it never keeps a cache alive.
struct CacheHolder
{
    juce::SpinLock lock;
    std::weak_ptr<ArtStoreCache> cache;
};

CacheHolder& cacheHolder()
{
    static CacheHolder holder;
    return holder;
}
} // namespace

std::shared_ptr<ArtStoreCache> ArtStoreCache::getShared()
{
    auto& holder = cacheHolder();
    const juce::SpinLock::ScopedLockType sl (holder.lock);

    if (auto live = holder.cache.lock())
        return live;

    // Its own control block (not make_shared), so the memory goes with the last
    // owner even while the weak reference remains.
    std::shared_ptr<ArtStoreCache> fresh (new ArtStoreCache());
    holder.cache = fresh;
    return fresh;
}

ArtStore* ArtStoreCache::get (const ArtSource& source)
{
    const juce::ScopedLock sl (lock);

    auto& store = stores[source.names];

    if (store == nullptr)
        store = std::make_unique<ArtStore> (source);

    return store.get();
}

} // namespace kd
