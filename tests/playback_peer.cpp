// A second editor, as far as the module can tell: another process with a playback window of
// class "AviUtl" titled 再生ウィンドウ. It writes each WM_COMMAND it receives to the file it is
// given, one line each: "sent 105" for a message sent from another thread or process, "posted
// 105" for one taken from its queue. WM_CLOSE ends it.
//   playback-peer LOG_FILE
#include <windows.h>

#include <stdio.h>

#include "editor.h"

static FILE *Log;

static LRESULT CALLBACK PlaybackWindowProc(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam)
{
    switch (message) {
    case WM_COMMAND:
        fprintf(Log, "%s %u %ld\n", InSendMessage() ? "sent" : "posted",
                static_cast<unsigned>(wparam), static_cast<long>(lparam));
        fflush(Log);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    Log = _wfopen(argv[1], L"w");
    if (Log == nullptr)
        return 1;

    WNDCLASSW window_class{};
    window_class.lpfnWndProc = PlaybackWindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = editor::PLAYBACK_CLASS;
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(WS_EX_NOACTIVATE, editor::PLAYBACK_CLASS, editor::PLAYBACK_TITLE,
                                  WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                  window_class.hInstance, nullptr);
    if (window == nullptr)
        return 1;
    ShowWindow(window, SW_SHOWNOACTIVATE);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    fclose(Log);
    return 0;
}
