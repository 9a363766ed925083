// Redirecting a loaded module's imports, so that the stand-in host sees each call the module
// makes to Windows before passing it on.
#pragma once

#include <windows.h>

// Points the module's import of `function` from `dll` at `replacement`. False when the module
// does not import that function.
bool HookImport(HMODULE module, const char *dll, const char *function, void *replacement);
