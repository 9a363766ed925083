#include "desktop.h"

#include <dwmapi.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "editor.h"
#include "foreground_rules.h"
#include "probe_protocol.h"
#include "session.h"
#include "text.h"

const wchar_t TimelineTitle[] = L"\u62e1\u5f35\u7de8\u96c6"; // 拡張編集

void EditorStartedByThis(DWORD process);

namespace {

DWORD Editor = 0;

BOOL CALLBACK CollectWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
    return TRUE;
}

bool IsMainWindow(HWND window)
{
    return IsWindow(window) && ProcessOf(window) == Editor && ClassOf(window) == L"AviUtl" &&
           GetMenu(window) != nullptr && GetWindow(window, GW_OWNER) == nullptr &&
           !IsPlaybackWindow(window);
}

// Whether the editor's top-level window `window` is the one called `name` (not main).
bool IsNamed(HWND window, Window name)
{
    switch (name) {
    case Window::Playback:
        return IsPlaybackWindow(window);
    case Window::Dialog:
        return ClassOf(window) == L"#32770" && IsWindowVisible(window);
    case Window::Timeline:
        return ClassOf(window) == L"AviUtl" && TitleOf(window).rfind(TimelineTitle, 0) == 0;
    case Window::Settings:
        return ClassOf(window) == L"ExtendedFilterClass" && IsWindowVisible(window);
    default:
        return false;
    }
}

// The main window, the playback window and the timeline, each one of its kind, found last
// while they still are: the conditions on them are asked ten times a second, and the editor
// has dozens of top-level windows to look through.
HWND Cached[5];

HWND StillNamed(Window name)
{
    const HWND known = Cached[static_cast<int>(name)];
    if (known == nullptr || !IsWindow(known) || ProcessOf(known) != Editor)
        return nullptr;
    return (name == Window::Main ? IsMainWindow(known) : IsNamed(known, name)) ? known : nullptr;
}

HWND MainWindow()
{
    if (HWND known = StillNamed(Window::Main))
        return known;
    HWND found = nullptr;
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows)
        if (IsMainWindow(window)) {
            found = window;
            break;
        }
    return Cached[static_cast<int>(Window::Main)] = found;
}

} // namespace

DWORD ProcessOf(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

const char *NameOf(Window window)
{
    static const char *const names[] = {"main", "playback", "dialog", "timeline", "settings"};
    return names[static_cast<int>(window)];
}

void SetEditorProcess(DWORD process)
{
    // While an editor ran: what the probe reported of its calls, and how often the foreground
    // was taken from it (by the focus thief, in the Windows way) and taken back.
    static LONG thefts = 0, taken_back = 0;
    ForegroundShared *shared = ForegroundState();
    if (Editor != 0 && process == 0 && shared != nullptr) {
        EditorRulesSaid();
        // (By default no focus thief runs: said only where the foreground was taken back.)
        if (ForegroundRulesKept() || shared->taken_back != taken_back)
            Say("the foreground, while this editor ran: the focus thief took it " +
                std::to_string(shared->thefts - thefts) + " times (and was refused " +
                std::to_string(shared->thief_refused) + " times in the whole run, a menu open or the lock, and let " +
                std::to_string(shared->thief_waited) + " turns pass, a key or a click being taken); taken back "
                "before a key or a click, or for a wait, " + std::to_string(shared->taken_back - taken_back) + " times");
    }
    Editor = process;
    for (HWND &cached : Cached)
        cached = nullptr;
    if (process != 0 && shared != nullptr) {
        thefts = shared->thefts;
        taken_back = shared->taken_back;
        EditorStartedByThis(process);
    }
}

DWORD EditorProcessId() { return Editor; }

std::wstring ClassOf(HWND window)
{
    wchar_t name[128] = L"";
    GetClassNameW(window, name, 128);
    return name;
}

std::wstring TitleOf(HWND window)
{
    wchar_t title[512] = L"";
    GetWindowTextW(window, title, 512);
    return title;
}

std::vector<HWND> EditorWindows()
{
    if (Editor == 0)
        return {};
    std::vector<HWND> all, windows;
    // The editor makes its windows on its one user-interface thread, its main window's: once
    // that is there, its windows are asked for, not every window of the desktop.
    if (HWND main = StillNamed(Window::Main)) {
        EnumThreadWindows(GetWindowThreadProcessId(main, nullptr), CollectWindow,
                          reinterpret_cast<LPARAM>(&windows));
        return windows;
    }
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
    for (HWND window : all)
        if (ProcessOf(window) == Editor)
            windows.push_back(window);
    return windows;
}

std::vector<HWND> Children(HWND window)
{
    std::vector<HWND> children;
    EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&children));
    return children;
}

HWND Named(Window name)
{
    if (name == Window::Main)
        return MainWindow();
    const bool cached = name == Window::Playback || name == Window::Timeline;
    if (cached)
        if (HWND known = StillNamed(name))
            return known;
    for (HWND window : EditorWindows())
        if (IsNamed(window, name)) {
            if (cached)
                Cached[static_cast<int>(name)] = window;
            return window;
        }
    return nullptr;
}

std::string ForegroundName()
{
    const HWND focus = GetForegroundWindow();
    if (focus == nullptr)
        return "none";
    for (Window name : {Window::Main, Window::Playback, Window::Dialog, Window::Timeline,
                        Window::Settings})
        if (focus == Named(name))
            return NameOf(name);
    return "other";
}

namespace {

// "[FRAME/FRAMES]" read from the title at the bracket found.
bool FrameAt(const std::wstring &title, size_t open, unsigned &frame, unsigned &frames)
{
    return open != std::wstring::npos && swscanf(title.c_str() + open, L"[%u/%u]", &frame, &frames) == 2;
}

} // namespace

bool PlaybackFrame(unsigned &frame, unsigned &frames)
{
    const HWND playback = Named(Window::Playback);
    const std::wstring title = playback ? TitleOf(playback) : L"";
    return FrameAt(title, title.find(L'['), frame, frames);
}

bool CursorFrame(unsigned &frame, unsigned &frames)
{
    const HWND main = Named(Window::Main);
    const std::wstring title = main ? TitleOf(main) : L"";
    return FrameAt(title, title.rfind(L'['), frame, frames);
}

bool ParseRect(const std::string &text, RECT &rect)
{
    long left, top, right, bottom;
    if (sscanf(text.c_str(), "%ld %ld %ld %ld", &left, &top, &right, &bottom) != 4 ||
        right <= left || bottom <= top)
        return false;
    rect = {left, top, right, bottom};
    return true;
}

std::vector<HWND> FilterWindows()
{
    std::vector<HWND> filters;
    for (HWND window : EditorWindows())
        if (ClassOf(window) == L"AviUtl" && GetMenu(window) == nullptr &&
            IsFilterTitle(TitleOf(window)))
            filters.push_back(window);
    return filters;
}

namespace {

DWORD AttachedTo = 0; // the thread whose input this thread's is attached to, or 0
bool TakingBack = false; // the foreground being brought back: its own caption click checks nothing

DWORD ProcessOfWindow(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

DWORD ParentProcess()
{
    const DWORD own = GetCurrentProcessId();
    DWORD parent = 0;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == own)
            parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    return parent;
}

// A process started by the foreground process has the right to set the foreground until the
// first input goes elsewhere: whether this program has it is known at its start, not later.
const bool StartedByForeground = [] {
    if (!ForegroundRulesInForce() || ForegroundState() == nullptr)
        return false;
    const DWORD foreground = ProcessOfWindow(GetForegroundWindow());
    const bool started = foreground != 0 && foreground == ParentProcess();
    if (started)
        ForegroundRightGiven(*ForegroundState(), GetCurrentProcessId(), ForegroundRule::Started);
    return started;
}();

// What the rules decide for this program's CALL of the window now, said in the report.
ForegroundRule Decided(const char *call, HWND window)
{
    ForegroundShared none{};
    ForegroundShared &shared = ForegroundState() ? *ForegroundState() : none;
    const HWND foreground = GetForegroundWindow();
    ForegroundAsker asker{GetCurrentProcessId()};
    asker.attached = AttachedTo != 0 && AttachedTo == GetWindowThreadProcessId(foreground, nullptr);
    asker.debugged = IsDebuggerPresent() != 0;
    const ForegroundRule rule = ForegroundDecided(shared, ForegroundSceneNow(), asker);
    Say(std::string("the rules: this program's ") + call + " of " + WindowSummary(window) + ": " +
        (Grants(rule) ? "granted, " : "refused, ") + RuleName(rule) + "; the foreground: " + WindowSummary(foreground));
    return rule;
}

// The lines the probe wrote of the editor's own calls since they were last said.
size_t EditorRuleLines = 0;

} // namespace

bool ForegroundRulesKept() { return ForegroundRulesInForce(); }

std::string ForegroundRulesName()
{
    return ForegroundRulesKept()
               ? "Windows' rules, kept by this program, the editor (its calls routed by the probe) and the focus "
                 "thief (POKORAN_FOREGROUND=windows): granted to the foreground window's process (or one attached to "
                 "its thread's input), to the one that received the last key or click, to one started by the "
                 "foreground process or passed the right with AllowSetForegroundWindow (lost at the first input "
                 "elsewhere: stricter than Windows may be), to a debugged one, and to anyone while no window has "
                 "it; refused while the foreground is locked or a menu is open; the lock time-out taken as never "
                 "expired (stricter than Windows); minimizing activates the next window in the z-order"
               : "the system's own rules";
}

void EditorRulesSaid()
{
    if (!ForegroundRulesKept())
        return;
    std::string text;
    if (FILE *file = _wfopen(ProbeFile(ProbeForegroundLogName).c_str(), L"rb")) {
        char buffer[4096];
        for (size_t length; (length = fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, length);
        fclose(file);
    }
    const std::vector<std::string> lines = Lines(text);
    if (lines.size() < EditorRuleLines)
        EditorRuleLines = 0; // a new session's probe
    for (; EditorRuleLines < lines.size(); ++EditorRuleLines)
        Say("the rules, in the editor: " + lines[EditorRuleLines]);
}

BOOL ForegroundAsked(HWND window)
{
    if (!ForegroundRulesKept())
        return SetForegroundWindow(window);
    if (!Grants(Decided("SetForegroundWindow", window)))
        return FALSE;
    if (ForegroundState())
        ForegroundState()->granted = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window));
    return SetForegroundWindow(window);
}

BOOL WindowToTop(HWND window)
{
    if (ForegroundRulesKept() && !Grants(Decided("BringWindowToTop", window)))
        return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (ForegroundRulesKept() && ForegroundState())
        ForegroundState()->granted = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window));
    return BringWindowToTop(window);
}

BOOL InputAttached(DWORD thread, bool attach)
{
    const BOOL done = AttachThreadInput(GetCurrentThreadId(), thread, attach ? TRUE : FALSE);
    if (done)
        AttachedTo = attach ? thread : 0;
    return done;
}

BOOL ForegroundLocked(UINT lock)
{
    if (!ForegroundRulesKept())
        return LockSetForegroundWindow(lock);
    ForegroundShared *shared = ForegroundState();
    if (shared == nullptr)
        return FALSE;
    // Only a process that may set the foreground may lock it; anyone may unlock it.
    if (lock == LSFW_LOCK && !Grants(Decided("LockSetForegroundWindow", GetForegroundWindow())))
        return FALSE;
    shared->locked_by = lock == LSFW_LOCK ? GetCurrentProcessId() : 0;
    return TRUE;
}

BOOL ForegroundPassedOn(DWORD process)
{
    if (!ForegroundRulesKept())
        return AllowSetForegroundWindow(process);
    ForegroundShared *shared = ForegroundState();
    if (shared == nullptr || !Grants(Decided("AllowSetForegroundWindow", GetForegroundWindow())))
        return FALSE;
    ForegroundRightGiven(*shared, process, ForegroundRule::Allowed);
    return TRUE;
}

void InputReceivedBy(DWORD process, bool click)
{
    ForegroundShared *shared = ForegroundState();
    if (!ForegroundRulesKept() || shared == nullptr)
        return;
    std::string lost;
    for (int at = 0; at < 4; ++at)
        if (shared->rights[at] != 0 && shared->rights[at] != process)
            lost += " process " + std::to_string(shared->rights[at]) + " (" +
                    (shared->right_kinds[at] == static_cast<DWORD>(ForegroundRule::Started) ? "started by the foreground process"
                                                                                          : "AllowSetForegroundWindow's") +
                    ")";
    ForegroundInputTo(*shared, process, click);
    if (!lost.empty())
        Say("the rules: an input to process " + std::to_string(process) +
            ": lost its right, at this first input elsewhere:" + lost);
}

void EditorStartedByThis(DWORD process)
{
    ForegroundShared *shared = ForegroundState();
    if (!ForegroundRulesKept() || shared == nullptr)
        return;
    for (int at = 0; at < 4; ++at)
        if (shared->rights[at] != GetCurrentProcessId())
            shared->rights[at] = 0; // those of editors before this one
    shared->locked_by = 0;
    const HWND foreground = GetForegroundWindow();
    const bool right = ProcessOfWindow(foreground) == GetCurrentProcessId();
    if (right)
        ForegroundRightGiven(*shared, process, ForegroundRule::Started);
    Say(std::string("the rules: the editor, process ") + std::to_string(process) + ", started by this program, " +
        (right ? "the foreground process: it may set the foreground until an input goes elsewhere"
               : "which is not the foreground process (the foreground: " + WindowSummary(foreground) +
                     "): no right of a started process") +
        (StartedByForeground ? "; this program was started by the foreground process" : ""));
}

namespace {

BOOL CALLBACK CollectVisible(HWND window, LPARAM list)
{
    if (IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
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
    const DWORD error = GetLastError();
    CloseHandle(handle);
    return named ? Utf8FromWide(path) : "program unknown: error " + std::to_string(error);
}

// DWM's DwmGetWindowAttribute, loaded where dwmapi.dll is there (Windows Vista and later, Wine),
// or null: the program then runs where it is not.
using DwmAttributeFunction = HRESULT(WINAPI *)(HWND, DWORD, void *, DWORD);
DwmAttributeFunction DwmAttribute()
{
    static const DwmAttributeFunction function = [] {
        const HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
        return dwm ? reinterpret_cast<DwmAttributeFunction>(
                         reinterpret_cast<void *>(GetProcAddress(dwm, "DwmGetWindowAttribute")))
                   : nullptr;
    }();
    return function;
}

// Windows 10 and 11 keep windows of their own "shown" but cloaked: they are not on the screen.
bool Cloaked(HWND window)
{
    DWORD cloaked = 0;
    const DwmAttributeFunction attribute = DwmAttribute();
    return attribute && SUCCEEDED(attribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) && cloaked != 0;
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

// Windows activates the next top-level window in the z-order once the foreground one is
// minimized (ShowWindow's SW_MINIMIZE); Wine leaves the minimized one in the foreground. In the
// Windows way the program does what Windows does, as the system's act, no caller's: said, "".
std::string NextActivated(HWND minimized, bool was_foreground)
{
    if (!ForegroundRulesInForce() || !was_foreground || !IsWindow(minimized) || !IsIconic(minimized) ||
        GetForegroundWindow() != minimized)
        return "";
    HWND next = minimized;
    while ((next = GetWindow(next, GW_HWNDNEXT)) != nullptr) {
        const LONG extended = GetWindowLongW(next, GWL_EXSTYLE);
        if (IsWindowVisible(next) && IsWindowEnabled(next) && !IsIconic(next) && !Cloaked(next) &&
            !(extended & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)))
            break;
    }
    if (next == nullptr) {
        // None: Windows leaves no window in the foreground, as the desktop's own is none.
        SetForegroundWindow(GetDesktopWindow());
        Expect("minimized, as Windows minimizes it, the foreground window is no longer in the foreground",
               GetForegroundWindow() != minimized ? Holding() : NotHolding("it still is: " + WindowSummary(minimized)));
        return "; as Windows does, the next window in the z-order activated: there is none, the foreground now " +
               WindowSummary(GetForegroundWindow());
    }
    if (ForegroundState())
        ForegroundState()->granted = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(next));
    SetForegroundWindow(next);
    Expect("minimized, as Windows minimizes it, the foreground window is no longer in the foreground",
           GetForegroundWindow() != minimized ? Holding() : NotHolding("it still is: " + WindowSummary(minimized)));
    return "; as Windows does, the next window in the z-order activated: " + WindowSummary(next) +
           (GetForegroundWindow() == next ? "" : ", which is not in the foreground after it");
}

} // namespace

std::vector<HWND> VisibleTopLevelWindows()
{
    std::vector<HWND> windows;
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

const char *WindowFrame(HWND window, RECT &frame)
{
    // DWM gives physical pixels, GetWindowRect this program's: they agree at 96 DPI, and DWM's
    // frame lies within the window's rectangle, less its invisible borders. Where it does not
    // (another DPI, for this program unaware of DPI), the window's rectangle is taken.
    RECT whole{}, drawn{}, both;
    frame = {};
    if (!GetWindowRect(window, &whole))
        return nullptr;
    const DwmAttributeFunction attribute = DwmAttribute();
    if (attribute && SUCCEEDED(attribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &drawn, sizeof drawn)) &&
        !IsRectEmpty(&drawn) && IntersectRect(&both, &drawn, &whole) && EqualRect(&both, &drawn)) {
        frame = drawn;
        return "DWM";
    }
    frame = whole;
    return "GetWindowRect";
}

std::string WindowFramesSource()
{
    const DwmAttributeFunction attribute = DwmAttribute();
    if (attribute == nullptr)
        return "GetWindowRect: no DwmGetWindowAttribute (dwmapi.dll) here";
    const HWND desktop = GetShellWindow() ? GetShellWindow() : GetDesktopWindow();
    RECT frame{};
    const HRESULT result = attribute(desktop, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame);
    char hex[16];
    snprintf(hex, sizeof hex, "%#lx", static_cast<unsigned long>(result));
    return SUCCEEDED(result) ? "DWM (DWMWA_EXTENDED_FRAME_BOUNDS), GetWindowRect where it gives none"
                             : "GetWindowRect: DwmGetWindowAttribute answers " + std::string(hex);
}

std::string WindowSummary(HWND window)
{
    if (window == nullptr)
        return "none";
    RECT rect{};
    WindowFrame(window, rect);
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
        const bool was_foreground = GetForegroundWindow() == window;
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
                                            : "still not minimized after 2 s") +
                        NextActivated(window, was_foreground));
    }
    return lines;
}

bool WorkArea(RECT &area)
{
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

namespace {

bool Extended(WORD key)
{
    switch (key) {
    case VK_UP: case VK_DOWN: case VK_LEFT: case VK_RIGHT: case VK_HOME: case VK_END:
    case VK_PRIOR: case VK_NEXT: case VK_INSERT: case VK_DELETE:
        return true;
    default:
        return false;
    }
}

INPUT KeyInput(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (Extended(key) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

// The focus thief lets its turns pass for the next MS milliseconds (focus_thief.cpp): while an
// input of this program's is being taken, and its take-back first, two seconds at most.
void ThiefHeldOff(DWORD ms)
{
    if (ForegroundState())
        ForegroundState()->input_until = GetTickCount() + ms;
}

// The inputs given to the system, all of them; a test cannot go on when Windows takes fewer
// (another desktop in front: a locked or switched session). Input that Windows blocks for a
// program of higher integrity in the foreground is counted as taken: what the test waits for
// after it then does not come.
void Send(std::vector<INPUT> inputs, const std::string &what, DWORD receiver, bool click)
{
    InputReceivedBy(receiver, click);
    ThiefHeldOff(150); // the input taken whole

    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size())
        Fail(what + ": SendInput took " + std::to_string(sent) + " of " +
             std::to_string(inputs.size()) + " inputs (error " + std::to_string(GetLastError()) + ")");
}

// The process a key goes to: the foreground window's.
DWORD KeyReceiver() { return ProcessOf(GetForegroundWindow()); }

std::string PointName(POINT point) { return std::to_string(point.x) + " " + std::to_string(point.y); }

} // namespace

std::string StrokeName(const Stroke &stroke)
{
    std::string name;
    switch (stroke.key) {
    case VK_SPACE: name = "Space"; break;
    case VK_ESCAPE: name = "Escape"; break;
    case VK_UP: name = "Up"; break;
    case VK_RIGHT: name = "Right"; break;
    default:
        if (stroke.key >= VK_F1 && stroke.key <= VK_F24)
            name = "F" + std::to_string(stroke.key - VK_F1 + 1);
        else
            name = std::string(1, static_cast<char>(tolower(stroke.key)));
    }
    return (stroke.shift ? "Shift+" : "") + name;
}

void Press(std::initializer_list<Stroke> strokes, Caller caller)
{
    const Step step(caller);
    // As a keyboard sends them, each key on its own: the modifier down, the key down, the key
    // up, the modifier up, a short while apart. All four at once are quicker than any hand, and
    // a program that reads the modifier's state as its key arrives may not see it yet.
    for (const Stroke &stroke : strokes) {
        const std::string what = "pressing " + StrokeName(stroke);
        std::vector<INPUT> inputs;
        if (stroke.shift)
            inputs.push_back(KeyInput(VK_SHIFT, false));
        inputs.push_back(KeyInput(stroke.key, false));
        inputs.push_back(KeyInput(stroke.key, true));
        if (stroke.shift)
            inputs.push_back(KeyInput(VK_SHIFT, true));
        for (size_t at = 0; at < inputs.size(); ++at) {
            if (at > 0)
                Sleep(30);
            // The stroke taken whole, each key's take-back first: a theft between the key's down
            // and up would leave the editor a key half pressed.
            ThiefHeldOff(2000);
            ForegroundKept(nullptr, what);
            Send({inputs[at]}, what, KeyReceiver(), false);
        }
        Sleep(100);
    }
}

void ClickAt(POINT point, Button button, HWND onto, Caller caller)
{
    const Step step(caller);
    // A click lands on whatever window is at the point: one of the editor's, or the test stops
    // here, naming the window in the way (on a runner's desktop, a console or a notice); with
    // `onto`, that window or one within it. None lands on the taskbar, nor anywhere outside the
    // work area, where a runner's taskbar is.
    RECT work;
    // The click taken whole, its take-back first: from here until 150 ms after the button goes up.
    ThiefHeldOff(2000);
    // Taken back, the foreground goes to the window meant, else to the editor's window at the
    // point (a dialog over the main window, whose owner it disables).
    HWND meant = onto;
    if (meant == nullptr) {
        const HWND root = GetAncestor(WindowFromPoint(point), GA_ROOT);
        if (root != nullptr && ProcessOf(root) == EditorProcessId())
            meant = root;
    }
    if (!TakingBack)
        ForegroundKept(meant, "the click at " + PointName(point));
    if (WorkArea(work) && !PtInRect(&work, point)) {
        const HWND taskbar = Taskbar();
        Fail("the click at " + PointName(point) + " lies outside the work area " + RectText(work) +
             (taskbar ? ", in the taskbar's strip: " + WindowSummary(taskbar) : std::string(", where no taskbar is")));
    }
    const auto at_point = [&point] { return WindowFromPoint(point); };
    if (onto != nullptr) {
        const auto there = [&] {
            const HWND found = at_point();
            return found == onto || IsChild(onto, found);
        };
        for (DWORD start = GetTickCount(); !there() && GetTickCount() - start < 2000;)
            Sleep(20);
        if (!there())
            Fail("the click at " + PointName(point) + " meant for " +
                 WindowSummary(onto) + " would land on " +
                 (at_point() ? WindowSummary(GetAncestor(at_point(), GA_ROOT)) : std::string("no window")));
    }
    const HWND under = GetAncestor(at_point(), GA_ROOT);
    DWORD process = 0;
    GetWindowThreadProcessId(under, &process);
    if (under == nullptr || process != EditorProcessId())
        Fail("nothing of the editor's at " + PointName(point) +
             " to click: " + (under ? WindowSummary(under) : std::string("no window")) + " is there" +
             "\n  the desktop's visible windows, the topmost first (* the foreground one):\n" + DesktopWindowsList());
    // Absolute positions are in 65536ths of the virtual desktop, every screen together.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = static_cast<LONG>((static_cast<long long>(point.x - left) * 65535 + (width - 1) / 2) / (width - 1));
    move.mi.dy = static_cast<LONG>((static_cast<long long>(point.y - top) * 65535 + (height - 1) / 2) / (height - 1));
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    const std::string what = "clicking at " + PointName(point);
    // The foreground checked again once the pointer is there, before the button goes down: the
    // pointer's move takes a while, and a window that takes the foreground meanwhile (a console)
    // would have the click only activate the editor's window.
    for (int moved = 0;; ++moved) {
        Send({move}, what, ProcessOf(at_point()), false);
        Sleep(50);
        if (TakingBack || moved == 3 || !ForegroundTaken())
            break;
        ForegroundKept(meant, "the click at " + PointName(point));
    }
    INPUT down{}, up{};
    down.type = up.type = INPUT_MOUSE;
    down.mi.dwFlags = button == Button::Left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN;
    up.mi.dwFlags = button == Button::Left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP;
    Send({down, up}, what, ProcessOf(at_point()), true);
}

bool CaptionPoint(HWND window, POINT &point, std::string &covered)
{
    // The caption's middle row, from the middle outwards, within the frame DWM draws: a point
    // that is the window's own and that it calls its caption (WM_NCHITTEST answers HTCAPTION),
    // so neither its window menu nor a button, however wide DWM draws them.
    TITLEBARINFO bar{};
    bar.cbSize = sizeof bar;
    RECT work, frame, caption;
    if (!GetTitleBarInfo(window, &bar) || IsRectEmpty(&bar.rcTitleBar) || !WorkArea(work) ||
        !WindowFrame(window, frame)) {
        covered = "its caption cannot be measured (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    if (!IntersectRect(&caption, &bar.rcTitleBar, &frame))
        caption = bar.rcTitleBar;
    const LONG left = caption.left, right = caption.right;
    const LONG middle = (left + right) / 2, y = (caption.top + caption.bottom) / 2;
    std::vector<HWND> over;
    int not_caption = 0;
    LRESULT answered = HTCAPTION;
    for (LONG step = 0; middle - step >= left || middle + step < right; step += 4)
        for (const LONG side : {1, -1}) {
            const POINT candidate{middle + side * step, y};
            if ((step == 0 && side < 0) || candidate.x < left || candidate.x >= right || !PtInRect(&work, candidate))
                continue;
            const HWND there = WindowFromPoint(candidate);
            if (there == window) {
                DWORD_PTR part = HTNOWHERE;
                if (!SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(candidate.x, candidate.y),
                                         SMTO_NORMAL | SMTO_ABORTIFHUNG, 1000, &part)) {
                    covered = "it does not answer WM_NCHITTEST within a second (error " +
                              std::to_string(GetLastError()) + ")";
                    return false;
                }
                if (static_cast<LRESULT>(part) == HTCAPTION) {
                    point = candidate;
                    return true;
                }
                ++not_caption;
                answered = static_cast<LRESULT>(part);
                continue;
            }
            const HWND root = there ? GetAncestor(there, GA_ROOT) : nullptr;
            if (std::find(over.begin(), over.end(), root) == over.end())
                over.push_back(root);
        }
    covered = "no point of its caption (" + RectText(caption) + ") within the work area is its own and its caption:";
    if (not_caption > 0)
        covered += "\n  " + std::to_string(not_caption) + " of its own points are not its caption (WM_NCHITTEST " +
                   "answered " + std::to_string(answered) + " last, not HTCAPTION)";
    for (HWND root : over)
        covered += std::string("\n  covered by ") + (root ? WindowSummary(root) : "no window");
    return false;
}

namespace {

// The editor's window activated last, as the probe saw it, while it is still shown; or null.
HWND EditorActiveLast()
{
    const ForegroundShared *shared = ForegroundState();
    const HWND last = shared ? reinterpret_cast<HWND>(static_cast<UINT_PTR>(shared->editor_active)) : nullptr;
    return last != nullptr && IsWindow(last) && IsWindowVisible(last) && ProcessOf(last) == Editor ? last : nullptr;
}

// Where another process holds the foreground, the rules hold for this program and for the
// editor as for any: this program, which has no window to receive an input, is never granted
// it as the last input's receiver; and the editor's own SetForegroundWindow, through its import
// table, is refused where the rules refuse the editor (asked once for each editor).
// The keyboard focus where the editor had it before its window was taken back: activated
// again, a window may give it to a control of its own (拡張編集's settings dialog to its text
// box), where the next key would not be meant to go. Put back as the editor's thread puts it.
void FocusPutBack(HWND focus, HWND target)
{
    if (focus == nullptr || !IsWindow(focus) || ProcessOf(focus) != Editor || GetAncestor(focus, GA_ROOT) != target)
        return;
    const auto focused = [&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(GetWindowThreadProcessId(focus, nullptr), &info) ? info.hwndFocus : nullptr;
    };
    for (const DWORD start = GetTickCount(); focused() != focus && GetTickCount() - start < 300;)
        Sleep(20);
    const HWND now = focused();
    if (now == focus)
        return;
    const Found put = AskProbe("focus", {std::to_string(reinterpret_cast<UINT_PTR>(focus))});
    Say("  the keyboard focus, on " + (now ? Utf8FromWide(ClassOf(now)) + " \"" + Utf8FromWide(TitleOf(now)) + "\"" : std::string("none")) +
        " once it was taken back, put back on " + Utf8FromWide(ClassOf(focus)) + " \"" + Utf8FromWide(TitleOf(focus)) +
        "\", where the editor had it: " + (put.holds ? "done" : put.seen));
}

void RulesHeld(HWND window)
{
    static DWORD editor_asked = 0, program_said = 0;
    ForegroundShared *shared = ForegroundState();
    const DWORD holder = ProcessOf(ForegroundWindowOrNone());
    if (!ForegroundRulesKept() || shared == nullptr || holder == 0 || holder == Editor ||
        holder == GetCurrentProcessId())
        return;
    // At every take-back; said once an editor where it holds.
    const ForegroundRule own = ForegroundDecided(*shared, ForegroundSceneNow(), {GetCurrentProcessId()});
    if (own == ForegroundRule::LastInput || program_said != Editor) {
        program_said = Editor;
        Expect("this program, which has no window to receive an input, is not granted the foreground as its receiver",
               own != ForegroundRule::LastInput ? Holding() : NotHolding("the rules say: " + std::string(RuleName(own))));
    }
    if (ProcessOf(window) != Editor || editor_asked == Editor)
        return;
    const ForegroundRule editors = ForegroundDecided(*shared, ForegroundSceneNow(), {Editor});
    if (Grants(editors))
        return;
    editor_asked = Editor;
    // The focus thief holds off while these are asked (as for an input), and the editor's
    // thread is waited for until it has taken the loss of the foreground (its active window
    // none), a second at most: until then its probe takes it for the foreground process still.
    ThiefHeldOff(4000);
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 1000; Sleep(10)) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndActive == nullptr)
            break;
    }
    const Found called = AskProbe("foreground");
    Expect("the editor's own SetForegroundWindow, through its import table, refused as the rules refuse the editor (" +
               std::string(RuleName(editors)) + ")",
           !called.holds ? called : WithoutLineEnd(called.text) == "returned 0" ? Holding() : NotHolding(WithoutLineEnd(called.text)));
    // And the system's activation of its window, as when the editor shows a dialog: the window
    // stays behind, and the foreground stays with the window that has it.
    const HWND had = GetForegroundWindow();
    const Found raised = AskProbe("raise");
    HWND came = nullptr;
    for (const DWORD start = GetTickCount(); GetTickCount() - start < 500; Sleep(10))
        if (const HWND now = GetForegroundWindow(); now != nullptr && ProcessOf(now) == Editor)
            came = now;
    // (Given back, it may be taken again meanwhile: by the focus thief, in the Windows way.)
    const auto elsewhere = [] {
        const DWORD process = ProcessOf(GetForegroundWindow());
        return process != 0 && process != Editor;
    };
    for (const DWORD start = GetTickCount(); !elsewhere() && GetTickCount() - start < 2000;)
        Sleep(20);
    Expect("the editor's main window activated by the system (SetWindowPos without SWP_NOACTIVATE) stays behind, "
           "the foreground given back to " + WindowSummary(had),
           !raised.holds ? raised
           : came != nullptr ? NotHolding("the editor's window came to the foreground: " + WindowSummary(came))
           : !elsewhere() ? NotHolding("the foreground is " + WindowSummary(GetForegroundWindow()))
                          : Holding());
    ThiefHeldOff(0);
    EditorRulesSaid();
}

} // namespace

bool ForegroundTaken()
{
    const DWORD holder = ProcessOf(GetForegroundWindow());
    return Editor != 0 && holder != Editor && holder != GetCurrentProcessId();
}

void ForegroundKept(HWND meant, const std::string &what)
{
    if (TakingBack || Editor == 0)
        return;
    // Where the editor had its keyboard focus, as the probe saw it last (the foreground taken
    // from it moves none of the editor's focus).
    const ForegroundShared *shared = ForegroundState();
    const HWND focus = shared ? reinterpret_cast<HWND>(static_cast<UINT_PTR>(shared->editor_focus)) : nullptr;
    // Windows may report no foreground window for a moment as it moves: half a second waited.
    HWND foreground = GetForegroundWindow();
    for (const DWORD start = GetTickCount(); foreground == nullptr && GetTickCount() - start < 500;
         foreground = GetForegroundWindow())
        Sleep(20);
    const DWORD holder = ProcessOf(foreground);
    if (foreground != nullptr && (holder == Editor || holder == GetCurrentProcessId()))
        return;
    // Back to the window meant, or to the editor's window the foreground was taken from.
    HWND target = meant ? GetAncestor(meant, GA_ROOT) : nullptr;
    if (target == nullptr || ProcessOf(target) != Editor)
        target = EditorActiveLast();
    if (target == nullptr)
        target = Named(Window::Main);
    if (target == nullptr)
        return; // no window of the editor's to take it back to: the input's own check says what is there
    std::string tried;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const Found back = BroughtToForeground(target);
        if (back.holds) {
            if (ForegroundState())
                InterlockedIncrement(&ForegroundState()->taken_back);
            Say("before " + what + " the foreground was " + WindowSummary(foreground) + ": taken back to " +
                WindowSummary(target) + ", " + back.text);
            // The system says the window has the foreground before the editor's thread has taken
            // its activation: a key that comes between finds no focus there. Half a second at most.
            for (const DWORD start = GetTickCount(); GetTickCount() - start < 500; Sleep(10)) {
                GUITHREADINFO info{};
                info.cbSize = sizeof info;
                if (GetGUIThreadInfo(GetWindowThreadProcessId(target, nullptr), &info) && info.hwndActive == target &&
                    info.hwndFocus != nullptr)
                    break;
            }
            FocusPutBack(focus, target);
            // The foreground may go again a moment later, as the attached input is let go (seen
            // under Wine: to the desktop's own window, between a key's down and up): it must hold
            // for 100 ms, or it is taken back once more.
            bool held = true;
            for (const DWORD start = GetTickCount(); held && GetTickCount() - start < 100; Sleep(10))
                held = ProcessOf(GetForegroundWindow()) == Editor;
            if (held) {
                EditorRulesSaid();
                return;
            }
            tried += "\n  try " + std::to_string(attempt) + " of 3: taken back, then lost at once to " +
                     WindowSummary(GetForegroundWindow());
            continue;
        }
        tried += "\n  try " + std::to_string(attempt) + " of 3: " + back.seen;
    }
    EditorRulesSaid();
    Fail("before " + what + " the foreground is held by " + WindowSummary(GetForegroundWindow()) +
         ", and it could not be taken back to " + WindowSummary(target) + ":" + tried);
}

Found BroughtToForeground(HWND window)
{
    if (window == nullptr)
        return NotHolding("no window to bring to the foreground");
    if (GetForegroundWindow() == window)
        return HoldingText("already in the foreground");
    struct Back {
        bool was = TakingBack;
        Back() { TakingBack = true; }
        ~Back() { TakingBack = was; }
    } back;
    // Windows lets a program set the foreground window only in some cases (it is the
    // foreground program, or sent the last input; above); Wine always does, and the
    // program then keeps Windows' rules itself. Asked alone first; then with this thread's
    // input attached to the foreground thread's, which shares its right; then by a click on the
    // window's own caption, where nothing covers it, as a user's click, which moves and opens
    // nothing there, and brings it to the foreground whoever had it.
    // What each way returned is said, whichever brought it, and how long it took.
    const DWORD began = GetTickCount();
    std::string tried = "the foreground was " +
                        (GetForegroundWindow() ? WindowSummary(GetForegroundWindow()) : std::string("no window's"));
    const auto returned = [&tried](const std::string &what, BOOL result) {
        tried += "; " + what + " returned " + std::to_string(result) + " (error " +
                 std::to_string(GetLastError()) + ")";
        return result != 0;
    };
    const char *const ways[] = {"asked", "asked with the foreground thread's input", "by a click on its caption"};
    for (int way = 0; way < 3; ++way) {
        // A SetForegroundWindow that returned 0 did not bring it: no use waiting for it.
        bool may_come = true;
        if (way == 0) {
            RulesHeld(window);
            SetLastError(0);
            may_come = returned("SetForegroundWindow", ForegroundAsked(window));
        } else if (way == 1) {
            const DWORD own = GetCurrentThreadId();
            const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
            SetLastError(0);
            const bool attached = foreground != 0 && foreground != own && InputAttached(foreground, true);
            returned("AttachThreadInput", attached);
            SetLastError(0);
            may_come = returned("then SetForegroundWindow", ForegroundAsked(window));
            SetLastError(0);
            returned("BringWindowToTop", WindowToTop(window));
            if (attached)
                InputAttached(foreground, false);
        } else {
            POINT point;
            std::string covered;
            if (!CaptionPoint(window, point, covered))
                return NotHolding("the foreground window is still " + WindowSummary(GetForegroundWindow()) + ": " +
                                  tried + "; and the caption cannot be clicked: " + covered);
            ClickAt(point, Button::Left, window);
            tried += "; the caption clicked at " + PointName(point);
        }
        for (DWORD start = GetTickCount(); may_come && GetTickCount() - start < 2000; Sleep(50))
            if (GetForegroundWindow() == window)
                return HoldingText(std::string(ways[way]) + ", after " + std::to_string(GetTickCount() - began) +
                               " ms (" + tried + ")");
        if (may_come)
            tried += "; not in the foreground after 2 s";
    }
    return NotHolding("the foreground window is still " + WindowSummary(GetForegroundWindow()) + ": " + tried);
}

void ClickIn(const RECT &rect, Button button, HWND onto, Caller caller)
{
    const Step step(caller);
    ClickAt({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, button, onto);
}
