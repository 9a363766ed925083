// The machine as the tests meet it, for a run on a machine nobody can reach (a Windows
// runner): what a failed run needs to be understood without another.
#pragma once

#include <string>

// The report, one item a line: the system's version and build, this program's integrity level,
// its error mode, session and input desktop, the screen's size, work area and DPI, the taskbar,
// where window frames come from (DWM or GetWindowRect), the ANSI code page and locales, the
// Japanese fonts, and every visible top-level window in z-order.
std::string Diagnosis();
