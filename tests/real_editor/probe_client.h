// Asking the probe (probe.cpp) inside the editor, on the editor's own user-interface thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "check.h"

// The request "VERB WORD\tWORD...": holds when the probe answered and did it, the reply in
// `value`; otherwise `seen` says why (the probe does not answer, or its "no such ...").
// The probe is given at most `timeout_ms` to answer.
Found AskProbe(const std::string &verb, const std::vector<std::string> &words = {},
               DWORD timeout_ms = 5000);

// The whole of the file at `path`; false, and `text` empty, when it cannot be opened.
bool ReadWhole(const std::wstring &path, std::string &text);

// Puts the probe into the editor's user-interface thread with a window hook, through the main
// window, and waits until it answers, at most until `deadline` (GetTickCount); empty when it
// is in, otherwise why not.
std::string InjectProbe(HWND main, DWORD deadline);
