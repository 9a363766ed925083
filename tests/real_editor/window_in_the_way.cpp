// window-in-the-way: another program's window on the Windows way's one desktop, as a runner's
// console is on its desktop: shown at the screen's top left, over where the editor's main
// window opens, in the foreground when it starts and again each time an editor starts, as a
// console is when ctest, started there, starts the next test. It stays above the editor's windows
// (topmost): on Windows an editor started behind a console cannot come in front of it by
// itself, since only the foreground program may hand the foreground on, while Wine lets any
// program take it. Only minimized is it out of the way. It runs until its Wine server ends.
#include <windows.h>

namespace {

const wchar_t ClassName[] = L"PokoranWindowInTheWay";
const UINT_PTR Watch = 1;

DWORD LastEditor = 0;

// The process of a shown main window of an editor (class AviUtl, with a menu bar), or 0.
BOOL CALLBACK FindEditor(HWND window, LPARAM found)
{
    wchar_t name[16] = L"";
    GetClassNameW(window, name, 16);
    if (lstrcmpW(name, L"AviUtl") != 0 || GetMenu(window) == nullptr || !IsWindowVisible(window))
        return TRUE;
    GetWindowThreadProcessId(window, reinterpret_cast<DWORD *>(found));
    return FALSE;
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_TIMER && wparam == Watch) {
        DWORD editor = 0;
        EnumWindows(FindEditor, reinterpret_cast<LPARAM>(&editor));
        if (editor != 0 && editor != LastEditor)
            SetForegroundWindow(window); // an editor started: the foreground taken, as a console's
        LastEditor = editor;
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
    const HWND window = CreateWindowExW(WS_EX_TOPMOST, ClassName, L"window in the way (a console's stand-in)",
                                        WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 400, nullptr, nullptr,
                                        instance, nullptr);
    if (window == nullptr)
        return 1;
    SetForegroundWindow(window);
    SetTimer(window, Watch, 50, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
