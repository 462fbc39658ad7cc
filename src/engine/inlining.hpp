#pragma once
// Inlining by hand where the compiler's choice costs the frame: a cold path kept out of line so
// that the hot one needs few registers, or a small function forced into its caller.

#if defined(_MSC_VER)
#define DRIFTMARK_NOINLINE __declspec(noinline)
#define DRIFTMARK_ALWAYS_INLINE __forceinline
#else
#define DRIFTMARK_NOINLINE __attribute__((noinline))
#define DRIFTMARK_ALWAYS_INLINE inline __attribute__((always_inline))
#endif
