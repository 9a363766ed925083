#include "foreground.h"

#include <tlhelp32.h>

#include <stdlib.h>
#include <string.h>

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
