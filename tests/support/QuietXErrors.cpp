// Test programs are not JUCE applications, so JUCE leaves Xlib's own error handler in place, and
// that one ends the program on the first error. JUCE may still ask the X server about a window that
// is already gone, say while the window manager hands the focus on as a test window closes. A JUCE
// application ignores such errors, and so do the tests, saying so on stderr.

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
int reportAndIgnore(Display*, XErrorEvent* event)
{
    std::fprintf(stderr, "X error %d on request %d ignored, as JUCE applications do\n",
                 static_cast<int>(event->error_code), static_cast<int>(event->request_code));
    return 0;
}

const auto previousHandler = XSetErrorHandler(reportAndIgnore);
} // namespace
