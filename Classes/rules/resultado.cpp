#include "rules/resultado.h"

#include <new>

#include "engine/log.h"
#include "rules/quindal.h"

namespace quindal {

namespace {

// Freed results kept for reuse; main thread only, like every engine object. Under AddressSanitizer
// the heap is used directly, so that a result used after its release is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif

struct FreeBlock {
    FreeBlock* next;
};
FreeBlock* gFreeList = nullptr;

}  // namespace

Resultado::Resultado() {
    const Config& config = Quindal::config();
    evento_ = config.eventoNinguno;
    evento2_ = config.eventoNinguno;
    ENGINE_LOGD("***Resultado.new");
}

void* Resultado::operator new(std::size_t size) {
    if (kRecycle && size == sizeof(Resultado) && gFreeList) {
        FreeBlock* b = gFreeList;
        gFreeList = b->next;
        return b;
    }
    return ::operator new(size < sizeof(FreeBlock) ? sizeof(FreeBlock) : size);
}

void Resultado::operator delete(void* p, std::size_t size) {
    if (!p) return;
    if (kRecycle && size == sizeof(Resultado)) {
        auto* b = static_cast<FreeBlock*>(p);
        b->next = gFreeList;
        gFreeList = b;
        return;
    }
    ::operator delete(p);
}

}  // namespace quindal
