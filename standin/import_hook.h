// Redirecting a loaded module's imports, so that the stand-in host sees each call the module
// makes to Windows before passing it on.
#pragma once

#include <windows.h>

// Points the module's import of `function` from `dll` at `replacement`. Returns the address the
// module had imported, or null when it does not import that function.
void *HookImport(HMODULE module, const char *dll, const char *function, void *replacement);
