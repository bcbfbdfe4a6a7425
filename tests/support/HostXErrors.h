#pragma once

// A host keeps X protocol errors (e.g. window-manager atoms missing on a bare Xvfb) from ending the
// process; the framework installs such a handler only in stand-alone applications. Tests that map
// windows (the panel, its menu) do as a host does. Only X11 needs this; elsewhere it does nothing.
// libX11 is loaded at run time, as the framework does, and its headers stay out: their macros (None)
// clash with the panel's names.
#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace testing_support
{
#if defined(__linux__)
// The handler's arguments are the display and the error event, neither looked at.
inline int ignoreXError(void*, void*)
{
    return 0;
}

inline void installHostXErrorHandler()
{
    if (void* library = dlopen("libX11.so.6", RTLD_NOW))
    {
        using ErrorHandler = int (*)(void*, void*);
        using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
        if (auto setErrorHandler = (SetErrorHandler)dlsym(library, "XSetErrorHandler"))
            setErrorHandler(ignoreXError);
        // The library stays loaded: the framework uses it for the rest of the process.
    }
}
#else
inline void installHostXErrorHandler() {}
#endif
} // namespace testing_support
