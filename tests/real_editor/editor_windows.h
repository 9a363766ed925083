// The running editor's windows, as the tests name them, found among the top-level windows of
// the editor's own process only: another editor on the same desktop (a user's, with work in
// it) is never looked at, let alone touched.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The windows a test names.
enum class Window {
    Main,     // the editor's main window: of class AviUtl, with a menu bar, owned by none
    Playback, // 再生ウィンドウ
    Dialog,   // the editor's dialog box that is shown
    Timeline, // 拡張編集's window
    Settings, // 拡張編集's settings dialog of the object selected, when it is shown
};

const char *NameOf(Window window);

// The process whose windows these are: the editor the session started, or 0.
void SetEditorProcess(DWORD process);
DWORD EditorProcessId();

// The window, or null when the editor shows none such.
HWND Named(Window window);

// The editor's own top-level windows; none when it is not running.
std::vector<HWND> EditorWindows();
std::vector<HWND> Children(HWND window);

std::wstring ClassOf(HWND window);
// The process whose window it is, or 0.
DWORD ProcessOf(HWND window);
std::wstring TitleOf(HWND window);

// Which of the named windows has the focus (is the foreground window): its name, or "other".
std::string ForegroundName();

// The frame the playback window's title shows, "... [FRAME/FRAMES]", and the video's frames.
bool PlaybackFrame(unsigned &frame, unsigned &frames);
// The cursor's frame the main window's title shows and the project's frames: its last
// "[FRAME/FRAMES]", since the file's name before it may hold one.
bool CursorFrame(unsigned &frame, unsigned &frames);

// A rectangle as the probe's replies give it (probe_protocol.h), read back.
bool ParseRect(const std::string &text, RECT &rect);

// The module's filter windows: of class AviUtl, without a menu, titled ポコラン or, from a
// folder below plugins, "<FOLDER>ポコラン".
std::vector<HWND> FilterWindows();
// (IsFilterTitle, which the probe uses too, is in probe_protocol.h.)

// 拡張編集's title, which its timeline's starts with.
extern const wchar_t TimelineTitle[];
