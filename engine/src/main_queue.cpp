/*
 * Lets threads hand closures to the main thread: posting appends under a mutex, and
 * drainMainThreadQueue runs them in posting order on the thread that calls it.
 */
#include "engine/main_queue.h"

#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

// Never destroyed: a worker thread may still post while the process exits and static objects go.
struct Queue {
    std::mutex mutex;
    std::vector<std::function<void()>> work;
};
Queue& queue() {
    static Queue* q = new Queue;
    return *q;
}
// Starts as the thread that runs static initialization, until markMainThread() replaces it.
std::thread::id gMainThread = std::this_thread::get_id();

}  // namespace

void runOnMainThread(std::function<void()> work) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.work.push_back(std::move(work));
}

size_t drainMainThreadQueue() {
    std::vector<std::function<void()>> batch;
    {
        Queue& q = queue();
        std::lock_guard<std::mutex> lock(q.mutex);
        // Swapping empties the queue so closures run unlocked; one that posts again neither
        // deadlocks nor extends this batch.
        batch.swap(q.work);
    }
    for (auto& work : batch) work();
    return batch.size();
}

size_t pendingMainThreadWork() {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.work.size();
}

void markMainThread() {
    gMainThread = std::this_thread::get_id();
}
bool isMainThread() {
    return std::this_thread::get_id() == gMainThread;
}

}  // namespace engine
