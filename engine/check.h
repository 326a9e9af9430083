#pragma once
// Broken invariants of data files and of our own bookkeeping stop the program
// with the failed condition and the module that checked it, like assert does,
// but also in release builds and with an optional detail such as a file name.
#include <string>

[[noreturn]] void invFail(const char* condition, const char* source, const std::string& detail);

#define INV_CHECK(condition, source)                                                               \
    do {                                                                                           \
        if (!(condition))                                                                          \
            invFail(#condition, source, std::string());                                            \
    } while (0)

#define INV_CHECK_DETAIL(condition, source, detail)                                                \
    do {                                                                                           \
        if (!(condition))                                                                          \
            invFail(#condition, source, detail);                                                   \
    } while (0)
