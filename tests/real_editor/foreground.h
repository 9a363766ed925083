// Who may set the foreground window. Windows lets a process do it only in some cases; Wine lets
// every process. So that the Windows way under Wine meets what a Windows runner gives, the
// program keeps Windows' rules itself there (POKORAN_FOREGROUND=windows, which
// tests/real_editor/run sets for the Windows way): every SetForegroundWindow and
// BringWindowToTop of the program goes through here, and is refused where Windows would refuse
// it. Of Windows' rules these are kept, the ones a test process meets: the foreground may be
// set by the foreground window's process, by a process it started, by one whose thread's input
// is attached to the foreground thread's, by the process that sent the last input event, and by
// any process while no window has the foreground. Not kept, as if they never applied: the
// foreground lock's timeout (SPI_GETFOREGROUNDLOCKTIMEOUT, 200 s since the last input), a
// debugger, and AllowSetForegroundWindow, which no program here calls.
#pragma once

#include <windows.h>

#include <string>

// Whether the program keeps Windows' rules itself, and what a session's report says of them.
bool ForegroundRulesKept();
std::string ForegroundRulesName();

// SetForegroundWindow; where the rules are kept and would refuse it, nothing is done and FALSE
// returned, as Windows returns it.
BOOL ForegroundAsked(HWND window);
// BringWindowToTop: where the rules would refuse the foreground, the window is raised without
// being activated, as Windows raises another program's window (Wine would activate it).
BOOL WindowToTop(HWND window);
// AttachThreadInput of this thread to another's, or detached again; the rules remember it.
BOOL InputAttached(DWORD thread, bool attach);
// Said by SendInput's callers once the system took their input: this process sent the last.
void InputSent();
