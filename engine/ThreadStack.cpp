/*
 * Measures the stack still free on the calling thread and raises the default stack size of threads
 * created later. StackLeft reads the current thread's real bounds, while the default is
 * process-wide and changed at most once, so threads created before that keep the stack they have.
 */
#include "engine/ThreadStack.h"

#include <pthread.h>

#include <cstdint>
#include <limits>
#include <mutex>

// Where the stack cannot be read, nothing is taken off the parse's budget.
std::size_t StackLeft() {
    constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return kUnknown;
    void* low = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const auto bottom = reinterpret_cast<std::uintptr_t>(low);
    // The stack grows downwards: a frame 4096 bytes above the lowest address has 4096 bytes left.
    return known && frame > bottom ? frame - bottom : kUnknown;
}

void GiveNewThreadsAParseStack() {
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_attr_t attr;
        if (pthread_getattr_default_np(&attr) != 0)
            return;
        std::size_t size = 0;
        if (pthread_attr_getstacksize(&attr, &size) == 0 && size < kParseThreadStack &&
            pthread_attr_setstacksize(&attr, kParseThreadStack) == 0)
            pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    });
}
