// focus-thief: a small window of another process on the Windows way's one desktop, as a
// runner's console is there, that takes the foreground at intervals during the whole run, as
// others report the runner's consoles do during GUI tests. It runs until its Wine server ends.
#include <windows.h>

#include "foreground_rules.h"

namespace {

const wchar_t ClassName[] = L"PokoranFocusThief";
const UINT_PTR Turn = 1;
unsigned Seed = 45;

// The next turn, 0.7 to 2.2 s away: not so regular that a test could fall in step with it.
UINT NextTurn()
{
    Seed = Seed * 1103515245 + 12345;
    return 700 + (Seed >> 16) % 1500;
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // It keeps the foreground's rules (foreground_rules.h) as a console newly started by the
    // foreground process would: it may take the foreground at each of its turns, but not while the
    // foreground is locked or a menu is open. It lets a turn pass while a key or a click the
    // program sends is being taken. It counts all three in the rules' shared state; the sessions
    // report them, and how often they took the foreground back.
    if (message == WM_TIMER && wparam == Turn) {
        SetTimer(window, Turn, NextTurn(), nullptr);
        ForegroundShared *shared = ForegroundState();
        if (shared == nullptr || GetForegroundWindow() == window)
            return 0;
        // Not in the middle of a key or a click the program sends: a click whose button went
        // down before the theft and up after it is lost (the button loses its capture), a key
        // may be, and no test can tell.
        if (static_cast<LONG>(shared->input_until - GetTickCount()) > 0) {
            InterlockedIncrement(&shared->thief_waited);
            return 0;
        }
        // As a console started now by the foreground process: the right of a started process.
        ForegroundRightGiven(*shared, GetCurrentProcessId(), ForegroundRule::Started);
        const ForegroundRule rule = ForegroundDecided(*shared, ForegroundSceneNow(), {GetCurrentProcessId()});
        if (!Grants(rule)) {
            InterlockedIncrement(&shared->thief_refused);
            return 0;
        }
        if (SetForegroundWindow(window))
            InterlockedIncrement(&shared->thefts);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t *, int)
{
    WNDCLASSW kind{};
    kind.lpfnWndProc = Procedure;
    kind.hInstance = instance;
    kind.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    kind.lpszClassName = ClassName;
    // It sits at the work area's bottom left, where no test clicks, and, once minimized, stays so:
    // it takes the foreground all the same, as a console minimized does.
    RECT work{0, 0, 1024, 728};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (!RegisterClassW(&kind) || ForegroundState() == nullptr)
        return 1;
    const HWND window = CreateWindowExW(0, ClassName, L"focus thief (a console's stand-in)",
                                        WS_OVERLAPPEDWINDOW | WS_VISIBLE, work.left, work.bottom - 90, 240, 90,
                                        nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    SetTimer(window, Turn, NextTurn(), nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
