// A filter module that does, on request, each thing a module must never do, so that the tests
// can show the stand-in host catches it. Its window procedure takes the fault from wparam and
// the playback window from lparam:
//   1 posts WM_COMMAND 105 to it        2 sends WM_COMMAND 105 to the filter's own window
//   3 calls host function 67            4 calls an import the module has no use for
//   5 sends WM_COMMAND 105 to it with SendMessageW
#include <windows.h>

#include <stdint.h>

typedef int(__cdecl *HostFunction)(void);

extern "C" int __cdecl FaultyWndProc(HWND window, UINT, WPARAM fault, LPARAM playback, void *,
                                     uint8_t *record)
{
    const HWND target = reinterpret_cast<HWND>(playback);
    switch (fault) {
    case 1:
        PostMessageA(target, WM_COMMAND, 105, 0);
        break;
    case 2:
        SendMessageA(window, WM_COMMAND, 105, 0);
        break;
    case 3:
        (*reinterpret_cast<HostFunction **>(record + 96))[67]();
        break;
    case 4:
        GetTickCount();
        break;
    case 5:
        SendMessageW(target, WM_COMMAND, 105, 0);
        break;
    }
    return 0;
}

static struct {
    uint32_t fields_0[16];
    int(__cdecl *on_window_message)(HWND, UINT, WPARAM, LPARAM, void *, uint8_t *); // 64
    uint32_t fields_68[23];
} Table = {{}, FaultyWndProc, {}};

static_assert(sizeof Table == 160, "");

extern "C" void *__cdecl GetFilterTable(void)
{
    return &Table;
}

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
