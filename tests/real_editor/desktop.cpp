#include "desktop.h"

#include <dwmapi.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "editor.h"
#include "probe_protocol.h"
#include "text.h"

const wchar_t TimelineTitle[] = L"\u62e1\u5f35\u7de8\u96c6"; // 拡張編集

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
    Editor = process;
    for (HWND &cached : Cached)
        cached = nullptr;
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
    for (Window name : {Window::Main, Window::Playback, Window::Dialog, Window::Timeline,
                        Window::Settings})
        if (focus != nullptr && focus == Named(name))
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
DWORD LastInputSent = 0; // GetLastInputInfo's time once this process's last input was taken
bool InputSentEver = false;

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

// Whether the last input event the system took is this process's: the time of the last input
// is still the one it had once this process's input was taken.
bool SentLastInput()
{
    LASTINPUTINFO last{};
    last.cbSize = sizeof last;
    return InputSentEver && GetLastInputInfo(&last) && last.dwTime == LastInputSent;
}

// Whether Windows would let this process set the foreground window now.
bool MaySetForeground()
{
    const HWND foreground = GetForegroundWindow();
    if (foreground == nullptr)
        return true;
    const DWORD process = ProcessOfWindow(foreground);
    return process == GetCurrentProcessId() || process == ParentProcess() ||
           (AttachedTo != 0 && AttachedTo == GetWindowThreadProcessId(foreground, nullptr)) || SentLastInput();
}

} // namespace

bool ForegroundRulesKept()
{
    const char *rules = getenv("POKORAN_FOREGROUND");
    return rules != nullptr && strcmp(rules, "windows") == 0;
}

std::string ForegroundRulesName()
{
    return ForegroundRulesKept()
               ? "Windows' rules, kept by this program (POKORAN_FOREGROUND=windows): the foreground window's "
                 "process, one it started, one attached to its thread's input, the last input's sender, or "
                 "anyone while no window has it"
               : "the system's own rules";
}

BOOL ForegroundAsked(HWND window)
{
    if (ForegroundRulesKept() && !MaySetForeground())
        return FALSE;
    return SetForegroundWindow(window);
}

BOOL WindowToTop(HWND window)
{
    if (ForegroundRulesKept() && !MaySetForeground())
        return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return BringWindowToTop(window);
}

BOOL InputAttached(DWORD thread, bool attach)
{
    const BOOL done = AttachThreadInput(GetCurrentThreadId(), thread, attach ? TRUE : FALSE);
    if (done)
        AttachedTo = attach ? thread : 0;
    return done;
}

void InputSent()
{
    LASTINPUTINFO last{};
    last.cbSize = sizeof last;
    InputSentEver = GetLastInputInfo(&last) != 0;
    LastInputSent = last.dwTime;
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

// The inputs given to the system, all of them; a test cannot go on when Windows takes fewer
// (another desktop in front: a locked or switched session). Input that Windows blocks for a
// program of higher integrity in the foreground is counted as taken: what the test waits for
// after it then does not come.
void Send(std::vector<INPUT> inputs, const std::string &what)
{
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size())
        Fail(what + ": SendInput took " + std::to_string(sent) + " of " +
             std::to_string(inputs.size()) + " inputs (error " + std::to_string(GetLastError()) + ")");
    InputSent();
}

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
            Send({inputs[at]}, what);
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
    Send({move}, what);
    Sleep(50);
    INPUT down{}, up{};
    down.type = up.type = INPUT_MOUSE;
    down.mi.dwFlags = button == Button::Left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN;
    up.mi.dwFlags = button == Button::Left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP;
    Send({down, up}, what);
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

Found BroughtToForeground(HWND window)
{
    if (window == nullptr)
        return NotHolding("no window to bring to the foreground");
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
