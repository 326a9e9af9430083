#include "app/clipboard.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The owner of the selection answers through the X server; one that does not
// answer in this long is not waited for.
constexpr Uint32 ANSWER_MS = 250;
constexpr Uint32 POLL_MS = 5;
// In 32-bit units, as X counts a property's length: 4 kB is far more than
// an address or a link.
constexpr long MOST_LONGS = 1024;

struct X11Window {
    Display* display = nullptr;
    Window window = 0;
    void (*lock)() = nullptr;
    void (*unlock)() = nullptr;
};

bool findWindow(X11Window& found) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11)
        return false;
    found.display = info.info.x11.display;
    found.window = info.info.x11.window;
    found.lock = info.info.x11.lock_func;
    found.unlock = info.info.x11.unlock_func;
    return found.display != nullptr;
}

// Asks the selection's owner for its text as UTF-8 into a property of our
// window, and waits for the server's word that it is there.
bool requestSelection(const X11Window& x, Atom selection, Atom property) {
    x.lock();
    XConvertSelection(x.display, selection, XInternAtom(x.display, "UTF8_STRING", False), property,
                      x.window, CurrentTime);
    XFlush(x.display);
    x.unlock();
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        XEvent event;
        x.lock();
        const bool answered =
            XCheckTypedWindowEvent(x.display, x.window, SelectionNotify, &event) == True;
        x.unlock();
        if (answered)
            return event.xselection.property != None;
        if (SDL_GetTicks() - start >= ANSWER_MS)
            return false;
        SDL_Delay(POLL_MS);
    }
}

std::string readProperty(const X11Window& x, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    x.lock();
    const int status = XGetWindowProperty(x.display, x.window, property, 0, MOST_LONGS, True,
                                          AnyPropertyType, &type, &format, &items, &after, &data);
    x.unlock();
    std::string text;
    if (status == Success && data != nullptr && format == 8)
        text.assign(reinterpret_cast<const char*>(data), items);
    if (data != nullptr)
        XFree(data);
    return text;
}

std::string selectionText(const X11Window& x, const char* name) {
    x.lock();
    const Atom selection = XInternAtom(x.display, name, False);
    const Atom property = XInternAtom(x.display, "CORRIVANE_PASTE", False);
    x.unlock();
    return requestSelection(x, selection, property) ? readProperty(x, property) : std::string();
}

} // namespace

std::string clipboardText() {
    X11Window x;
    if (!findWindow(x))
        return "";
    const std::string copied = selectionText(x, "CLIPBOARD");
    return copied.empty() ? selectionText(x, "PRIMARY") : copied;
}
