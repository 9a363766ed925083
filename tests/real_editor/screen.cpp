/*
 * Takes stock of the desktop's visible top-level windows, describes them in text and minimizes
 * those of other programs. VisibleTopLevelWindows supplies the handles for both the listing and
 * the minimizing, and WindowSummary the wording. The handles are a snapshot: a window can close or
 * change before it is looked at, so its state is asked for again at each step.
 */
#include "screen.h"

#include <dwmapi.h>

#include "editor_windows.h"
#include "text.h"

namespace {

BOOL CALLBACK CollectVisible(HWND window, LPARAM list)
{
    if (IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
    // FALSE would end the enumeration at this window.
    return TRUE;
}

std::string ProgramOf(DWORD process)
{
    const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle == nullptr)
        return "program unknown: error " + std::to_string(GetLastError());
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    const bool named = QueryFullProcessImageNameW(handle, 0, path, &length);
    // Taken before CloseHandle, which may set an error of its own.
    const DWORD error = GetLastError();
    CloseHandle(handle);
    return named ? Utf8FromWide(path) : "program unknown: error " + std::to_string(error);
}

// Windows 10 and 11 keep windows of their own "shown" but cloaked: they are not on the screen.
bool Cloaked(HWND window)
{
    DWORD cloaked = 0;
    // When the attribute cannot be read, the window counts as not cloaked.
    return SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) && cloaked != 0;
}

// The shell's own windows, which lie under or beside every program's and are not to be
// minimized: the taskbars and the desktop.
bool Shell(HWND window)
{
    const std::wstring name = ClassOf(window);
    return name == L"Shell_TrayWnd" || name == L"Shell_SecondaryTrayWnd" || name == L"Progman" ||
           name == L"WorkerW";
}

} // namespace

std::vector<HWND> VisibleTopLevelWindows()
{
    std::vector<HWND> windows;
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::string WindowSummary(HWND window)
{
    // Zeroed, so that a window that has closed meanwhile is given as 0 0 0 0 and not with leftover
    // values.
    RECT rect{};
    GetWindowRect(window, &rect);
    const DWORD process = ProcessOf(window);
    return "\"" + Utf8FromWide(TitleOf(window)) + "\" (" + Utf8FromWide(ClassOf(window)) + "), process " +
           std::to_string(process) + " (" + ProgramOf(process) + "), at " + std::to_string(rect.left) + " " +
           std::to_string(rect.top) + " " + std::to_string(rect.right) + " " + std::to_string(rect.bottom) +
           (IsIconic(window) ? ", minimized" : "") + (Cloaked(window) ? ", cloaked" : "") +
           ((GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) ? ", topmost" : "");
}

std::string DesktopWindowsList()
{
    const HWND foreground = GetForegroundWindow();
    std::string list;
    int order = 0;
    for (HWND window : VisibleTopLevelWindows())
        list += (window == foreground ? "* " : "  ") + std::to_string(++order) + " " + WindowSummary(window) + "\n";
    // The list holds visible windows only, so a hidden foreground window would have no "*" line
    // there; it gets one of its own.
    if (foreground == nullptr)
        list += "  (no window is in the foreground)\n";
    else if (!IsWindowVisible(foreground))
        list += "* the foreground window is hidden: " + WindowSummary(foreground) + "\n";
    return list;
}

std::vector<std::string> OtherWindowsMinimized(DWORD except)
{
    std::vector<std::string> lines;
    const DWORD own = GetCurrentProcessId();
    for (HWND window : VisibleTopLevelWindows()) {
        const DWORD process = ProcessOf(window);
        if (process == own || process == except || IsIconic(window) || Shell(window) || Cloaked(window))
            continue;
        // Described before it is minimized, while its rectangle is still the place it covered.
        const std::string summary = WindowSummary(window);
        // Asynchronously: a program that does not answer its messages holds no test up.
        SetLastError(0);
        const BOOL asked = ShowWindowAsync(window, SW_MINIMIZE);
        const DWORD error = GetLastError();
        DWORD waited = 0;
        // Looks every 20 ms, for at most 2 s a window, so three windows that stay up cost about 6
        // s. `waited` adds up the sleeps asked for: a window found minimized after two of them is
        // reported as 40 ms.
        for (; waited < 2000 && IsWindow(window) && !IsIconic(window); waited += 20)
            Sleep(20);
        lines.push_back("minimized " + summary + ": ShowWindowAsync returned " + std::to_string(asked) +
                        " (error " + std::to_string(error) + "), " +
                        (!IsWindow(window) ? "and it is gone"
                         : IsIconic(window) ? "minimized within " + std::to_string(waited) + " ms"
                                            : "still not minimized after 2 s"));
    }
    return lines;
}

bool WorkArea(RECT &area)
{
    // This is the work area of the primary monitor only.
    return SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
}
