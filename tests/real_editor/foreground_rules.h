// Who may set the foreground window, as Microsoft's SetForegroundWindow page has it, in one
// place for every process of a session: the test program (desktop.cpp), the editor, whose own
// calls the probe routes here (probe.cpp), and the focus thief (focus_thief.cpp). Wine lets
// every process set it; in the Windows way (POKORAN_FOREGROUND=windows) each asks here first.
#pragma once

#include <windows.h>

#include <string>

// What the processes of the session share: a file mapping of one name on the desktop. Plain
// 32-bit values only: every process here is a 32-bit one.
struct ForegroundShared {
    DWORD last_input;    // the process whose window received the last key or click, or 0
    DWORD rights[4];     // processes holding a right: started by the foreground process, or passed on
    DWORD right_kinds[4]; // ForegroundRule::Started or ForegroundRule::Allowed, for each
    DWORD locked_by;     // the process that locked the foreground (LSFW_LOCK), or 0
    DWORD granted;       // the window a grant activates now (its handle): the probe lets it pass
    LONG thefts;         // the focus thief's: the foreground taken
    LONG thief_refused;  // ... and refused it (a menu open, the lock)
    LONG taken_back;     // the program's: the foreground taken back before a key or a click
    DWORD editor_active; // the probe's: the editor's window activated last (its handle)
    DWORD editor_focus;  // ... and its window that had the keyboard focus last
    DWORD input_until;   // the program's: the tick until which its key or click is still being taken
    LONG thief_waited;   // the focus thief's: turns it let pass, an input being taken
};

const wchar_t ForegroundSharedName[] = L"Local\\PokoranForegroundRules";

// The shared state, made or opened on first use and kept for the process's life; null when the
// mapping cannot be had.
inline ForegroundShared *ForegroundState()
{
    static ForegroundShared *state = [] {
        const HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                  sizeof(ForegroundShared), ForegroundSharedName);
        return mapping ? static_cast<ForegroundShared *>(
                             MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ForegroundShared)))
                       : nullptr;
    }();
    return state;
}

// Whether the rules are kept by the processes themselves (the Windows way under Wine).
inline bool ForegroundRulesInForce()
{
    wchar_t rules[16] = L"";
    GetEnvironmentVariableW(L"POKORAN_FOREGROUND", rules, 16);
    return wcscmp(rules, L"windows") == 0;
}

enum class ForegroundRule {
    NoneApplies,   // refused: none of the rules grants it (the lock time-out never expires)
    Locked,        // refused: LockSetForegroundWindow
    MenuOpen,      // refused: a menu is active
    NoForeground,  // granted: no window has the foreground
    Foreground,    // granted: the foreground window's process
    Attached,      // granted: its thread's input attached to the foreground thread's
    LastInput,     // granted: it received the last input event
    Started,       // granted: started by the foreground process, no input elsewhere since
    Allowed,       // granted: passed on with AllowSetForegroundWindow, no input elsewhere since
    Debugged,      // granted: being debugged
};

inline bool Grants(ForegroundRule rule) { return rule >= ForegroundRule::NoForeground; }

inline const char *RuleName(ForegroundRule rule)
{
    switch (rule) {
    case ForegroundRule::NoneApplies:
        return "none of the rules applies (the lock time-out taken as never expired)";
    case ForegroundRule::Locked: return "the foreground is locked (LockSetForegroundWindow)";
    case ForegroundRule::MenuOpen: return "a menu is open";
    case ForegroundRule::NoForeground: return "no window has the foreground";
    case ForegroundRule::Foreground: return "it is the foreground window's process";
    case ForegroundRule::Attached: return "its thread's input is attached to the foreground thread's";
    case ForegroundRule::LastInput: return "it received the last input";
    case ForegroundRule::Started: return "it was started by the foreground process, no input elsewhere since";
    case ForegroundRule::Allowed: return "AllowSetForegroundWindow passed it the right, no input elsewhere since";
    case ForegroundRule::Debugged: return "it is being debugged";
    }
    return "?";
}

// Who asks, and what the desktop is as it asks.
struct ForegroundAsker {
    DWORD process;
    bool attached = false; // its thread's input attached to the foreground thread's
    bool debugged = false;
};
struct ForegroundScene {
    DWORD foreground = 0; // the foreground window's process; 0: no window has the foreground
    bool menu_open = false;
};

// The page's rules: all of: a desktop application, no lock (LockSetForegroundWindow), no menu
// active; and one of: the lock time-out expired, the foreground process, started by it, no
// foreground window, received the last input event, being debugged.
// The lock time-out is taken as never expired: stricter than Windows, which grants every process
// the foreground 200 s after the last input.
// The rule that decides whether the asker may set the foreground window now.
inline ForegroundRule ForegroundDecided(const ForegroundShared &shared, const ForegroundScene &scene,
                                        const ForegroundAsker &asker)
{
    if (shared.locked_by != 0 && shared.locked_by != asker.process)
        return ForegroundRule::Locked;
    if (scene.menu_open)
        return ForegroundRule::MenuOpen;
    if (scene.foreground == 0)
        return ForegroundRule::NoForeground;
    if (scene.foreground == asker.process)
        return ForegroundRule::Foreground;
    // The foreground process includes a thread whose input is attached to the foreground thread's
    // (AttachThreadInput: the two then share one input state).
    if (asker.attached)
        return ForegroundRule::Attached;
    if (shared.last_input == asker.process)
        return ForegroundRule::LastInput;
    for (int at = 0; at < 4; ++at)
        if (shared.rights[at] == asker.process)
            return static_cast<ForegroundRule>(shared.right_kinds[at]);
    if (asker.debugged)
        return ForegroundRule::Debugged;
    return ForegroundRule::NoneApplies;
}

// A right given to the process (Started or Allowed), in place of any it had.
inline void ForegroundRightGiven(ForegroundShared &shared, DWORD process, ForegroundRule kind)
{
    int free = -1;
    for (int at = 0; at < 4; ++at)
        if (shared.rights[at] == process || (free < 0 && shared.rights[at] == 0))
            free = at;
    if (free < 0)
        free = 0;
    shared.rights[free] = process;
    shared.right_kinds[free] = static_cast<DWORD>(kind);
}

// "The last input" is what the program keeps itself: the process whose window received the last
// key or click the program sent. GetLastInputInfo is not read: under Wine, SendInput gives it a
// time of its own.
// A started process's right, and one passed on with AllowSetForegroundWindow, is lost at the
// first input that goes to another process: stricter than Windows may be.
// A lock is released by LSFW_UNLOCK and by a click, as the page says the system does.
// An input that goes to the process's window: it received the last input; every right of
// another process is lost (returned: how many); a click releases the lock.
inline int ForegroundInputTo(ForegroundShared &shared, DWORD receiver, bool click)
{
    shared.last_input = receiver;
    int lost = 0;
    for (int at = 0; at < 4; ++at)
        if (shared.rights[at] != 0 && shared.rights[at] != receiver) {
            shared.rights[at] = 0;
            ++lost;
        }
    if (click)
        shared.locked_by = 0;
    return lost;
}

// Whether a menu is active on the desktop now: the foreground thread in menu mode, or a menu's
// window shown.
inline bool MenuOpenNow()
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(0, &info) && (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE)))
        return true;
    for (HWND menu = nullptr; (menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) != nullptr;)
        if (IsWindowVisible(menu))
            return true;
    return false;
}

// The foreground window, or null where none has it: the desktop's own window, which Wine may
// give once the last window is minimized, is none.
inline HWND ForegroundWindowOrNone()
{
    const HWND foreground = GetForegroundWindow();
    return foreground == GetDesktopWindow() ? nullptr : foreground;
}

// The desktop as it is now.
inline ForegroundScene ForegroundSceneNow()
{
    ForegroundScene scene;
    if (const HWND foreground = ForegroundWindowOrNone())
        GetWindowThreadProcessId(foreground, &scene.foreground);
    scene.menu_open = MenuOpenNow();
    return scene;
}
