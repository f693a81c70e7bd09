#pragma once

// MATTORA_TEST_SANITIZED is defined in a build under AddressSanitizer or
// ThreadSanitizer, whichever compiler made it: GCC says so through
// __SANITIZE_*__, clang only through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MATTORA_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MATTORA_TEST_SANITIZED 1
#endif
