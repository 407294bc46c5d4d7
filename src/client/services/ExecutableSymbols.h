#pragma once

// Looks a symbol up by name in the running executable; null when it is not exported.
namespace ExecutableSymbols {
void *find(const char *name);
}
