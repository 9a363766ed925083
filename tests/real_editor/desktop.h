// The desktop as the tests meet it: the running editor's windows by the names the tests give
// them, who may bring a window to the foreground, what else is on the screen, and the keys and
// clicks a user's keyboard and mouse give. Each part keeps to the editor's own windows where it
// acts, and only looks at the others.
#pragma once

#include <windows.h>

#include <ctype.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "harness.h"

// The running editor's windows, as the tests name them, found among the top-level windows of
// the editor's own process only: another editor on the same desktop (a user's, with work in
// it) is never looked at, let alone touched.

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

// Who may set the foreground window. Windows lets a process do it only in some cases; Wine lets
// every process. So that the Windows way under Wine meets what a Windows runner gives, every
// process of a session keeps Windows' rules itself there (POKORAN_FOREGROUND=windows, which
// tests/real_editor/run sets for the Windows way), by one table of them (foreground_rules.h):
// this program's calls go through here, the editor's own through the probe (probe.cpp), and the
// focus thief's through its own (focus_thief.cpp). Each grant and refusal is said in the report:
// the rule, the call, the window.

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
// LockSetForegroundWindow and AllowSetForegroundWindow, under the rules where they are kept.
BOOL ForegroundLocked(UINT lock);
BOOL ForegroundPassedOn(DWORD process);
// Said by SendInput's callers before the input goes out: the process whose window receives it
// (a key: the foreground window's; a click: the window's at the point). Other processes lose
// the right of a started process and AllowSetForegroundWindow's; a click releases the lock.
void InputReceivedBy(DWORD process, bool click);
// What the probe reported of the editor's own calls since last said, said in the report.
void EditorRulesSaid();

// Before every key and click: where no window, or a window of another process than the
// editor's and this one, holds the foreground, it is brought back (BroughtToForeground), at
// most three times, to the window meant (its top-level window) or else to the editor's window
// activated last, and the report says from which window; where it cannot be, the test fails
// naming the window that holds it. WHAT names the input.
void ForegroundKept(HWND meant, const std::string &what);
// Whether no window, or one of another process than the editor's and this one, has the
// foreground while the editor runs.
bool ForegroundTaken();

// What is on the screen besides the editor: every visible top-level window of the desktop, in
// z-order, and the way cleared of other programs' windows before the editor starts. On a
// runner's one desktop the runner's own console, or a notice, may lie over the editor, and a
// click there would land on it.

// The desktop's visible top-level windows, the topmost first.
std::vector<HWND> VisibleTopLevelWindows();

// The window's rectangle as DWM draws it (DWMWA_EXTENDED_FRAME_BOUNDS: without the invisible
// borders that GetWindowRect holds), or GetWindowRect's where DWM gives none within it (no
// dwmapi.dll, or it fails, as Wine's does); the source's name ("DWM", "GetWindowRect"), or null
// for neither. A window is moved by GetWindowRect's rectangle, as SetWindowPos takes it.
const char *WindowFrame(HWND window, RECT &frame);
// Where the frames come from on this machine, for the diagnosis.
std::string WindowFramesSource();

// A window as a failure names it: "TITLE" (CLASS), process PID (PROGRAM), at LEFT TOP RIGHT BOTTOM
// (its frame, as above).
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

// Keys and clicks as a user's keyboard and mouse give them: SendInput, on Windows and under
// Wine alike. Keys go to the foreground window's focus, so a test first clicks where it types
// (or brings the window to the foreground); a click goes to the window under the pointer and,
// as a user's does, brings its window to the foreground.

struct Stroke {
    WORD key; // a virtual-key code
    bool shift = false;
};

namespace key {
const Stroke Space{VK_SPACE}, ShiftSpace{VK_SPACE, true}, F9{VK_F9}, Escape{VK_ESCAPE}, Up{VK_UP},
    Right{VK_RIGHT};
inline Stroke Letter(char letter) { return {static_cast<WORD>(toupper(letter))}; }
} // namespace key

// Each stroke pressed and let go in turn, a tenth of a second apart; each key of it a separate
// input, 30 ms after the one before, as a keyboard sends them.
void Press(std::initializer_list<Stroke> strokes, Caller caller = Here());

// What a stroke is called in a test's report: "Space", "Shift+Space", "F9".
std::string StrokeName(const Stroke &stroke);

enum class Button { Left, Right };

// The pointer moved to the point (screen coordinates) and the button clicked there. With
// `onto`, the click waits, two seconds at most, until the window at the point is that one or
// within it (a dialog just shown may not take clicks yet, and the window below it would). A
// point outside the screen's work area (the taskbar's strip) fails, naming the taskbar.
void ClickAt(POINT point, Button button = Button::Left, HWND onto = nullptr, Caller caller = Here());

// The window brought to the foreground under Windows' rules for a program that is not the
// foreground one (above): asked with SetForegroundWindow; where Windows refuses, asked
// again with this thread's input attached to the foreground thread's; and then by a click on
// the window's own caption, as a user brings a window to the front. Holds, saying which way
// and after how long, once it is the foreground window, each way given two seconds; fails
// naming what covers the caption where no point of it is the window's own.
Found BroughtToForeground(HWND window);

// A point of the window's caption, within its frame and the work area, where the window is the
// one at the point and WM_NCHITTEST answers HTCAPTION (not its window menu or buttons): false
// where there is none, `covered` naming the windows over it.
bool CaptionPoint(HWND window, POINT &point, std::string &covered);

// A click in the middle of the rectangle (screen coordinates).
void ClickIn(const RECT &rect, Button button = Button::Left, HWND onto = nullptr, Caller caller = Here());
