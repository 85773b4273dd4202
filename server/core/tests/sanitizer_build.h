#pragma once
// Whether this test program, and with it the programs of the same build it
// starts, runs under AddressSanitizer. Its allocator keeps freed memory in a
// quarantine and adds guard zones to every block, so resident memory
// measured there is not the program's own figure.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
