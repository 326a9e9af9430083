/*
 * Reports a failed check on stderr and aborts, flushing stdout first so that earlier output is not
 * lost in the abort.
 */
#include "engine/check.h"

#include <cstdio>
#include <cstdlib>

void invFail(const char* condition, const char* source, const std::string& detail) {
    std::fflush(stdout);
    if (detail.empty())
        std::fprintf(stderr, "Assertion failed: %s, file %s\n", condition, source);
    else
        std::fprintf(stderr, "Assertion failed: %s, file %s (%s)\n", condition, source,
                     detail.c_str());
    std::fflush(stderr);
    std::abort();
}
