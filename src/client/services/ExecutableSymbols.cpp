/*
 * Resolves a name through a handle to the main program, with GetProcAddress on Windows and dlsym
 * elsewhere.
 */
#include "services/ExecutableSymbols.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ExecutableSymbols {

void *find(const char *name)
{
#ifdef Q_OS_WIN
    return reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(nullptr), name));
#else
    static void *self = dlopen(nullptr, RTLD_NOW);
    return self ? dlsym(self, name) : nullptr;
#endif
}

}
