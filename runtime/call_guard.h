// The stack-balance check around every call the library makes into an outside function.
#pragma once
#include <stdint.h>
#include <type_traits>

// Names a call site in the run-time error report.
struct CallSitePosition {
    int32_t first;
    int32_t second;
};
static_assert(sizeof(CallSitePosition) == 8, "call_guard.S reads the pair at offsets 0 and 4");

// Calls `function` as stdcall with `count` 32-bit arguments taken from `args`
// and returns its EAX. Raises run-time error 6 at `site` when the call leaves
// the stack anywhere but where it stood before the arguments were pushed.
extern "C" uint32_t GuardedStdcall(const void *function, const CallSitePosition *site,
                                   uint32_t count, const uint32_t *args);

template <typename T>
inline uint32_t ArgumentWord(T value)
{
    static_assert(sizeof(T) <= 4, "outside calls take 32-bit arguments only");
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(value);
    else
        return static_cast<uint32_t>(value);
}

template <typename R, typename F, typename... A>
inline R GuardedCall(const CallSitePosition &site, F function, A... args)
{
    const uint32_t words[sizeof...(A) + 1] = {ArgumentWord(args)...};
    const uint32_t result = GuardedStdcall(reinterpret_cast<const void *>(function), &site,
                                           sizeof...(A), words);
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(result);
    else
        return static_cast<R>(result);
}
