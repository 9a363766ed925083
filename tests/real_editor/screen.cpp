#include "screen.h"

#include <dwmapi.h>

#include "editor_windows.h"
#include "probe_protocol.h"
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

// The shell's own windows, by their classes, which lie under or beside every program's and are
// not to be minimized: the taskbars, the desktop and its wallpaper's workers, and what Windows
// 11's shell keeps on the desktop (its taskbar's XAML island, the overflow of its notification
// icons, the input switcher, its start menu and search, cloaked while closed).
bool ShellClass(HWND window)
{
    static const wchar_t *const classes[] = {
        L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd", L"Progman", L"WorkerW", L"XamlExplorerHostIslandWindow",
        L"NotifyIconOverflowWindow", L"TopLevelWindowForOverflowXamlIsland", L"Shell_InputSwitchTopLevelWindow",
        L"Windows.UI.Core.CoreWindow"};
    const std::wstring name = ClassOf(window);
    for (const wchar_t *shell : classes)
        if (name == shell)
            return true;
    return false;
}

// Whether the process is the shell's (explorer.exe on Windows): the one of its taskbar, its
// desktop or the shell window.
bool OfTheShell(DWORD process)
{
    if (process != 0 && process == ProcessOf(GetShellWindow()))
        return true;
    for (const wchar_t *shell : {L"Shell_TrayWnd", L"Progman"})
        for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, shell, nullptr)) != nullptr;)
            if (ProcessOf(window) == process)
                return true;
    return false;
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
    RECT rect{};
    GetWindowRect(window, &rect);
    const DWORD process = ProcessOf(window);
    return "\"" + Utf8FromWide(TitleOf(window)) + "\" (" + Utf8FromWide(ClassOf(window)) + "), process " +
           std::to_string(process) + " (" + ProgramOf(process) + "), at " + RectText(rect) +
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
        if (process == own || process == except || IsIconic(window) || ShellClass(window) || Cloaked(window))
            continue;
        const std::string summary = WindowSummary(window);
        // The shell's other windows are its own to place: said, never minimized or waited on.
        if (OfTheShell(process)) {
            lines.push_back("left alone, a window of the shell's: " + summary);
            continue;
        }
        // Asynchronously: a program that does not answer its messages holds no test up.
        SetLastError(0);
        const BOOL asked = ShowWindowAsync(window, SW_MINIMIZE);
        const DWORD error = GetLastError();
        DWORD waited = 0;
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

std::string WorkAreaText()
{
    RECT area;
    return WorkArea(area) ? RectText(area)
                          : "unknown: SystemParametersInfo failed, error " + std::to_string(GetLastError());
}

HWND Taskbar()
{
    for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, L"Shell_TrayWnd", nullptr)) != nullptr;)
        if (IsWindowVisible(window))
            return window;
    return nullptr;
}
