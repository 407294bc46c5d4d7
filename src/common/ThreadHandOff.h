#pragma once

// Marks for ThreadSanitizer where one thread hands memory to another through code it cannot
// see: Qt is built without it, so the locks of its event queue order nothing in its eyes. The
// sender calls release before the hand-off, the receiver acquire after it, on the same
// address; everything the sender wrote before is then ordered before what the receiver does
// next. Without ThreadSanitizer both are empty.

#if defined(__SANITIZE_THREAD__)
#define QUILLORA_THREAD_SANITIZER
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLORA_THREAD_SANITIZER
#endif
#endif

#ifdef QUILLORA_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace ThreadHandOff {

inline void release([[maybe_unused]] void *address)
{
#ifdef QUILLORA_THREAD_SANITIZER
    __tsan_release(address);
#endif
}

inline void acquire([[maybe_unused]] void *address)
{
#ifdef QUILLORA_THREAD_SANITIZER
    __tsan_acquire(address);
#endif
}

}
