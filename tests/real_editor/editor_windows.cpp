#include "editor_windows.h"

#include <stdio.h>

#include "editor.h"
#include "probe_protocol.h"

const wchar_t TimelineTitle[] = L"\u62e1\u5f35\u7de8\u96c6"; // 拡張編集

namespace {

DWORD Editor = 0;

// Shared by the three enumerations here: `list` must point to a live vector of HWND, and returning
// TRUE keeps the enumeration going to its end.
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
    // The enum's value is the index, so a new Window needs a slot here. A handle may be destroyed,
    // and its value reused for another window, so it is tested in full again before use.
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
    // A failed search stores null, which makes the next call search again.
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
    // In the order of the enum Window, whose value is the index.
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
    // ProcessOf gives 0 for a window that has just gone, which would otherwise match an unset
    // Editor.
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
    // Dialog and Settings are looked up afresh on each call, and the first match is returned.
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
    // Named gives null for a window not found, so a null foreground must not be compared with it.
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
    // "10 20 110 70" is accepted; "10 20 10 70" has no width and is refused, leaving `rect` as it
    // was.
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
