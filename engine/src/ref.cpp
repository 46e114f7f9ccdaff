#include "engine/ref.h"

#include <algorithm>
#include <cassert>

#include "engine/log.h"

namespace engine {

Ref::Ref() = default;

Ref::~Ref() {
    if (life_) *life_ = nullptr;
}

void Ref::retain() {
    assert(refCount_ > 0 && "retain of a destroyed object");
    ++refCount_;
}

void Ref::release() {
    assert(refCount_ > 0 && "release of a destroyed object");
    if (--refCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
    PoolManager::instance().current().add(this);
    return this;
}

std::shared_ptr<Ref*> Ref::lifeToken() {
    if (!life_) life_ = std::make_shared<Ref*>(this);
    return life_;
}

void AutoreleasePool::drain() {
    std::vector<Ref*> batch;
    batch.swap(objects_);
    for (Ref* obj : batch) obj->release();
}

bool AutoreleasePool::contains(const Ref* obj) const {
    return std::find(objects_.begin(), objects_.end(), obj) != objects_.end();
}

PoolManager& PoolManager::instance() {
    static PoolManager manager;
    return manager;
}

}  // namespace engine
