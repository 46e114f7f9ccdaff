#include "engine/main_queue.h"

#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

std::mutex gMutex;
std::vector<std::function<void()>> gQueue;
std::thread::id gMainThread = std::this_thread::get_id();

}  // namespace

void runOnMainThread(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(gMutex);
    gQueue.push_back(std::move(work));
}

size_t drainMainThreadQueue() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        batch.swap(gQueue);
    }
    for (auto& work : batch) work();
    return batch.size();
}

size_t pendingMainThreadWork() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gQueue.size();
}

void markMainThread() {
    gMainThread = std::this_thread::get_id();
}
bool isMainThread() {
    return std::this_thread::get_id() == gMainThread;
}

}  // namespace engine
