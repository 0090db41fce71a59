// SPDX-License-Identifier: GPL-3.0-or-later
// DUO_ASAN is defined where AddressSanitizer is built in (gcc says so by a macro, clang by a
// feature test): such a build reserves terabytes of address space for its shadow memory, so
// tests of address-space limits do not run in it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define DUO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DUO_ASAN 1
#endif
#endif
