#pragma once

// VORLANTHUS_ADDRESS_SANITIZER is 1 in a build under AddressSanitizer (GCC's or clang's spelling), else
// 0: its quarantine makes a process's resident size say nothing about leaks.
#if defined(__SANITIZE_ADDRESS__)
#define VORLANTHUS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLANTHUS_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VORLANTHUS_ADDRESS_SANITIZER
#define VORLANTHUS_ADDRESS_SANITIZER 0
#endif
