// What is on the screen besides the editor: every visible top-level window of the desktop, in
// z-order, and the way cleared of other programs' windows before the editor starts. On a
// runner's one desktop the runner's own console, or a notice, may lie over the editor, and a
// click there would land on it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The desktop's visible top-level windows, the topmost first.
std::vector<HWND> VisibleTopLevelWindows();

// A window as a failure names it: "TITLE" (CLASS), process PID (PROGRAM), at LEFT TOP RIGHT BOTTOM.
std::string WindowSummary(HWND window);

// Every visible top-level window, one a line, the topmost first, with its z-order number; the
// foreground window marked with "*".
std::string DesktopWindowsList();

// Every visible window of another process than this one and `except` (0: none) minimized, one
// at a time, but the shell's own (the taskbars, the desktop, Windows 11's windows of the
// desktop, by their classes) and windows that Windows keeps hidden (cloaked): a line for each,
// saying what ShowWindowAsync returned and whether it is minimized now. Any other window of the
// shell's process is left alone, with a line naming it.
std::vector<std::string> OtherWindowsMinimized(DWORD except);

// The screen's work area: the screen less the taskbar's place; false when Windows does not say
// (SystemParametersInfo failed: GetLastError says why).
bool WorkArea(RECT &area);

// The work area as the reports give it ("LEFT TOP RIGHT BOTTOM"), or why it is unknown.
std::string WorkAreaText();

// The shell's taskbar (a shown window of class Shell_TrayWnd), or null.
HWND Taskbar();
