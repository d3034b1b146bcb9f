// Asking memory for a row's data ahead of its use, while other work goes on.
#pragma once

#include <cstddef>

namespace registry {

/// Asks for the cache lines of `bytes` bytes from p; a hint only, never a fault.
inline void Prefetch(const void* p, std::size_t bytes) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    const char* from = static_cast<const char*>(p);
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(from + at);
    if (bytes) __builtin_prefetch(from + bytes - 1);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace registry
