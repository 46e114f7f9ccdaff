// ref.h — reference counting: retain, release, autorelease, and the pool drained once per frame.
//
// Objects start with a count of one. `create()` functions hand them out autoreleased: the frame's pool
// releases them at the end of the frame unless someone retained them. An object belongs to one thread
// at a time; each thread has its own pool (the main thread's is the frame's), drained by that thread.
#pragma once

#include <cassert>
#include <memory>
#include <vector>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref() {
        if (life_) *life_ = nullptr;
    }

    // Inline: hot paths create and release objects by the thousand.
    void retain() {
        assert(refCount_ > 0 && "retain of a destroyed object");
        ++refCount_;
    }
    // Destroys the object when the count reaches zero.
    void release() {
        assert(refCount_ > 0 && "release of a destroyed object");
        if (--refCount_ == 0) delete this;
    }
    // Hands one reference to the current autorelease pool, which releases it when drained.
    inline Ref* autorelease();
    unsigned getReferenceCount() const { return refCount_; }

    // A token that turns null when this object is destroyed; the base of WeakRef.
    std::shared_ptr<Ref*> lifeToken();

protected:
    Ref() = default;

private:
    unsigned refCount_ = 1;
    std::shared_ptr<Ref*> life_;
};

// Does not keep the object alive; get() answers null once it is gone.
template <class T>
class WeakRef {
public:
    WeakRef() = default;
    explicit WeakRef(T* obj) : token_(obj ? obj->lifeToken() : nullptr) {}
    T* get() const { return token_ && *token_ ? static_cast<T*>(*token_) : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    std::shared_ptr<Ref*> token_;
};

// Retains what it holds; for engine objects kept in our own containers.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p) {
        if (p_) p_->retain();
    }  // NOLINT(google-explicit-constructor)
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr(RefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~RefPtr() {
        if (p_) p_->release();
    }
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const RefPtr& o) const { return p_ == o.p_; }
    void reset(T* p = nullptr) { *this = RefPtr(p); }

private:
    T* p_ = nullptr;
};

class AutoreleasePool {
public:
    AutoreleasePool() = default;
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;
    // A thread that ends releases what it still holds.
    ~AutoreleasePool() {
        while (!objects_.empty()) drain();
    }
    void add(Ref* obj) { objects_.push_back(obj); }
    // Releases every object once; objects autoreleased while draining go to the next drain. The
    // list keeps its capacity from drain to drain, so a steady frame does not grow it again.
    void drain();
    bool contains(const Ref* obj) const;
    size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
    std::vector<Ref*> spare_;  // the emptied list of the last drain, with its capacity
};

// One per thread: a worker that autoreleases (a server request, a simulator thread) fills and drains
// its own pool and never touches another thread's. A thread's pool is made on its first use and
// drained when the thread ends.
class PoolManager {
public:
    static PoolManager& instance() {
        // A plain pointer on the fast path: a thread_local with a destructor is reached through a
        // wrapper call on every autorelease.
        [[gnu::tls_model("initial-exec")]] static thread_local PoolManager* manager = nullptr;
        if (!manager) manager = &threadInstance();
        return *manager;
    }
    AutoreleasePool& current() { return pool_; }
    void drain() { pool_.drain(); }

private:
    static PoolManager& threadInstance();

    AutoreleasePool pool_;
};

inline Ref* Ref::autorelease() {
    PoolManager::instance().current().add(this);
    return this;
}

// Member-function callbacks, the engine's way of naming a handler on a target object.
class Node;
using CallFunc = void (Ref::*)();
using CallFuncN = void (Ref::*)(Node*);
using CallFuncO = void (Ref::*)(Ref*);
using ScheduleFunc = void (Ref::*)(float);

}  // namespace engine

// Turn a derived class's member function into the engine's callback types.
#define ENGINE_CALLFUNC(f) static_cast<::engine::CallFunc>(&f)
#define ENGINE_CALLFUNCN(f) static_cast<::engine::CallFuncN>(&f)
#define ENGINE_CALLFUNCO(f) static_cast<::engine::CallFuncO>(&f)
#define ENGINE_SCHEDULE(f) static_cast<::engine::ScheduleFunc>(&f)
