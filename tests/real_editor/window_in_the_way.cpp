// window-in-the-way: another program's window on the Windows way's one desktop, as a runner's
// console is on its desktop: shown at the screen's top left, over where the editor's main
// window opens, in the foreground when it starts and again each time an editor starts, as a
// console is when ctest, started there, starts the next test. It runs until its Wine server ends.
#include <windows.h>

namespace {

const wchar_t ClassName[] = L"PokoranWindowInTheWay";
const UINT_PTR Watch = 1;

DWORD LastEditor = 0; // the editor whose start took the foreground last

struct MainSearch {
    DWORD process;
    bool shown = false;
};

// Whether the process's main window (class AviUtl, with a menu bar) is shown.
BOOL CALLBACK FindMain(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<MainSearch *>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window) || GetMenu(window) == nullptr)
        return TRUE;
    wchar_t name[16] = L"";
    GetClassNameW(window, name, 16);
    search->shown = lstrcmpW(name, L"AviUtl") == 0;
    return !search->shown;
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_TIMER && wparam == Watch) {
        // An editor's window of a process not seen yet, asked of one window fifty times a
        // second (cheap, so that it costs the run little). Once that editor's main window shows
        // and it has come to wait for input, settled as a program started is, the foreground is
        // taken, as a console's: while the session still puts its probe in, before it brings
        // the editor forward.
        DWORD editor = 0;
        if (const HWND any = FindWindowW(L"AviUtl", nullptr))
            GetWindowThreadProcessId(any, &editor);
        if (editor == 0 || editor == LastEditor)
            return 0;
        MainSearch search{editor};
        EnumWindows(FindMain, reinterpret_cast<LPARAM>(&search));
        if (!search.shown)
            return 0;
        LastEditor = editor;
        if (const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, editor)) {
            WaitForInputIdle(process, 5000);
            CloseHandle(process);
        }
        SetForegroundWindow(window);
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
    kind.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    kind.lpszClassName = ClassName;
    if (!RegisterClassW(&kind))
        return 1;
    // It stays above the editor's windows (topmost): on Windows an editor started behind a console
    // cannot come in front of it by itself, since only the foreground program may hand the
    // foreground on. Wine lets any program take it (the test program keeps Windows' rules itself
    // there: desktop.h). Only minimized is it out of the way.
    const HWND window = CreateWindowExW(WS_EX_TOPMOST, ClassName, L"window in the way (a console's stand-in)",
                                        WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 400, nullptr, nullptr,
                                        instance, nullptr);
    if (window == nullptr)
        return 1;
    SetForegroundWindow(window);
    SetTimer(window, Watch, 20, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
