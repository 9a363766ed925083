// taskbar: the shell's taskbar on the Windows way's one desktop, as a runner's desktop has it: a
// window of the shell's own class, Shell_TrayWnd, along the screen's bottom, always on top,
// over the strip that the work area leaves out. It never takes the foreground.
// It runs until its Wine server ends.
#include <windows.h>

namespace {

// A click on it, which no test makes, activates nothing.
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return message == WM_MOUSEACTIVATE ? MA_NOACTIVATE : DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t *, int)
{
    // Windows' shell reduces the work area itself (SystemParametersInfo SPI_SETWORKAREA). Under
    // Wine that setting stays the process's own, and every process's work area and monitor's rcWork
    // come from the X screen instead. So the desktop script sets the strip there (_NET_WORKAREA, 48
    // pixels as Windows 11's at 96 DPI) before Wine starts. The taskbar takes the place that
    // leaves, whatever its height: it fails when there is none.
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (!GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &screen) ||
        screen.rcWork.bottom >= screen.rcMonitor.bottom)
        return 1;
    const WNDCLASSW kind{0, Procedure, 0, 0, instance, nullptr, nullptr,
                         static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)), nullptr, L"Shell_TrayWnd"};
    if (!RegisterClassW(&kind))
        return 1;
    const RECT &place = screen.rcMonitor;
    const HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kind.lpszClassName,
                                        L"taskbar (the shell's stand-in)", WS_POPUP, place.left,
                                        screen.rcWork.bottom, place.right - place.left,
                                        place.bottom - screen.rcWork.bottom, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    ShowWindow(window, SW_SHOWNOACTIVATE);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
