#pragma once

// What every fuzz target shares. Include it from exactly one source file of
// a target.

// Suppressions LeakSanitizer reads when the target starts, so that a run
// of the fuzzer outside the test suite (which passes
// tests/support/lsan.supp) reports only leaks of ours: fontconfig and
// FreeType keep their font caches for the life of the process and free
// them at no point, which LeakSanitizer would otherwise report at exit.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libfreetype\n";
}
