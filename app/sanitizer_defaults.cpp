// Defaults of the sanitizer runtimes for the sanitized builds of the game and
// its tests, so every run (under CTest, by hand, or a game a test starts) gets
// the same checks. Linked only when CORRIVANE_SANITIZE is on.

// The leak checker's own record of each thread's dynamic TLS takes a block
// that happens to start 16 bytes past a page for one of an old glibc's
// layout, reads a start and a size from the bytes before it, and at exit
// scans that range and crashes ("Tracer caught signal 11", exit 1): one exit
// in three of a network game here, by where the renderer's TLS blocks fell.
// Without that record the blocks are still found, as heap blocks the
// thread's TLS table points to, and scanned like any other.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0";
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

// Leaks inside the system's X, graphics, font and sound libraries are theirs,
// not ours. Nothing of the game itself may be listed here.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11\n"
           "leak:libxcb\n"
           "leak:libGL\n"
           "leak:libGLX\n"
           "leak:libGLdispatch\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:swrast_dri\n"
           "leak:libfontconfig\n"
           "leak:libasound\n"
           "leak:libpulse\n"
           "leak:libdbus\n"
           "leak:libSDL-1.2\n";
}

#include <cstdlib>

// The leak checker stops every thread at exit to scan its stack; the software
// renderer's worker threads and its shader cache's writer thread can be
// mid-exit then and crash the checker. In the sanitized builds the renderer
// draws on the calling thread and keeps no disk cache (unless the environment
// already says otherwise).
__attribute__((constructor)) static void renderOnTheCallingThread() {
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}
