// Preloaded into every process of a sanitizer run (scripts/test --sanitize): a library opened
// at run time stays mapped until the process ends. LeakSanitizer looks for leaks at exit,
// after Qt has closed the X connection and Mesa with it has closed its GL driver
// (swrast_dri.so); the driver's blocks then show "<unknown module>" frames that no
// suppression can name. Kept mapped, the driver's frames carry its name. It is the effect
// of RTLD_NODELETE, for libraries this program does not open itself.
#include <dlfcn.h>

int dlclose(void *handle)
{
    (void)handle;
    return 0;
}
