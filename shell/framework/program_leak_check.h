// The leak check of the programs' sanitized builds, included once by each program's
// process entry (main.cpp): it defines the options LeakSanitizer reads at start-up
// (a user's LSAN_OPTIONS still overrides them).
//
// Records are packed, so the pointers they own may sit at any address (docs/decisions.md,
// "Layout and memory"): the names of the geodetic tables, the features of the
// representation tables, the line tables of the icons' line stores, the window's texts.
// By default LeakSanitizer follows only pointers kept at 8-byte-aligned addresses and
// reported all of these, held for the whole run, as leaked at every exit.
// `use_unaligned=1` makes it follow the others too: what the program still holds is
// found, and what nothing points to any more is still reported.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TM_PROGRAM_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TM_PROGRAM_LEAK_CHECK 1
#endif
#endif

#if defined(TM_PROGRAM_LEAK_CHECK)
extern "C" const char* __lsan_default_options() { return "use_unaligned=1"; }
#endif
