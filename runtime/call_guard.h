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

// Calls `function` (stdcall on i386; the one convention on x64) with `count`
// pointer-sized arguments taken from `args` and returns its integer result.
// Raises run-time error 6 at `site` when the call leaves the stack pointer
// anywhere but where it stood before the call. One routine per machine:
// runtime/x86/call_guard.S and runtime/x64/call_guard.S.
extern "C" uintptr_t GuardedStdcall(const void *function, const CallSitePosition *site,
                                    uintptr_t count, const uintptr_t *args);

template <typename T>
inline uintptr_t ArgumentWord(T value)
{
    static_assert(sizeof(T) <= sizeof(uintptr_t), "outside calls take word-sized arguments only");
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(value);
    else
        return static_cast<uintptr_t>(value);
}

template <typename R, typename F, typename... A>
inline R GuardedCall(const CallSitePosition &site, F function, A... args)
{
    const uintptr_t words[sizeof...(A) + 1] = {ArgumentWord(args)...};
    const uintptr_t result = GuardedStdcall(reinterpret_cast<const void *>(function), &site,
                                            sizeof...(A), words);
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(result);
    else
        return static_cast<R>(result);
}
