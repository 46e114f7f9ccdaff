// main_queue.h — the one queue through which worker threads hand work to the main thread.
//
// Any thread may post; the director runs everything posted at the start of each frame, in the order
// posted. Work posted while the queue is being run waits for the next frame.
#pragma once

#include <functional>

namespace engine {

void runOnMainThread(std::function<void()> work);
// Runs what was posted before this call; returns how many items ran. Main thread only.
size_t drainMainThreadQueue();
size_t pendingMainThreadWork();
// The thread that called this (the director does, when it is created) is the main thread.
void markMainThread();
bool isMainThread();

}  // namespace engine
