/*
 * Hands out an object's shared life token, and holds the per-thread pools whose drain releases
 * autoreleased objects in a batch.
 */
#include "engine/ref.h"

#include <algorithm>
#include <cassert>

#include "engine/log.h"

namespace engine {

std::shared_ptr<Ref*> Ref::lifeToken() {
    if (!life_) life_ = std::make_shared<Ref*>(this);
    return life_;
}

void AutoreleasePool::drain() {
    // Objects autoreleased during the loop land in objects_ and wait for the next drain. The
    // vectors swap buffers, so their capacity is reused.
    std::vector<Ref*> batch;
    batch.swap(spare_);
    batch.swap(objects_);
    for (Ref* obj : batch) obj->release();
    batch.clear();
    spare_.swap(batch);
}

PoolManager& PoolManager::threadInstance() {
    static thread_local PoolManager manager;
    return manager;
}

bool AutoreleasePool::contains(const Ref* obj) const {
    return std::find(objects_.begin(), objects_.end(), obj) != objects_.end();
}

}  // namespace engine
