// many-commands.auf: a filter module that registers many menu commands and does nothing else,
// as a user's many plug-ins together do, for the test of what the editor's shortcut-key list
// shows when it is full. Its name is "多数のコマンド"; its commands "コマンド 1" to "コマンド N",
// with no key. N is the number in the file name's end (many-commands-300.auf), 300 without one.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "editor.h"

namespace {

const char Name[] = "\x91\xbd\x90\x94\x82\xcc\x83\x52\x83\x7d\x83\x93\x83\x68"; // 多数のコマンド
const char Command[] = "\x83\x52\x83\x7d\x83\x93\x83\x68";                   // コマンド

HINSTANCE Self;
uint8_t Table[editor::TABLE_SIZE];

int Count()
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(Self, path, MAX_PATH);
    const char *dash = strrchr(path, '-'), *dot = strrchr(path, '.');
    int count = 0;
    return dash && dot > dash && sscanf(dash + 1, "%d", &count) == 1 && count > 0 ? count : 300;
}

extern "C" int __cdecl ManyInit(void *record)
{
    editor::RegisterMenuItemProc *functions;
    memcpy(&functions, static_cast<uint8_t *>(record) + editor::RECORD_HOST_FUNCTIONS, sizeof functions);
    HWND window;
    memcpy(&window, static_cast<uint8_t *>(record) + editor::RECORD_WINDOW, sizeof window);
    static char texts[1000][32];
    const int count = Count() < 1000 ? Count() : 1000;
    for (int i = 0; i < count; ++i) {
        snprintf(texts[i], sizeof texts[i], "%s %d", Command, i + 1);
        functions[editor::SLOT_REGISTER_MENU_ITEM](record, texts[i], window, 20000 + i, 0, 0);
    }
    return 1;
}

extern "C" int __cdecl ManyWndProc(HWND window, UINT message, WPARAM, LPARAM, void *, void *)
{
    if (message == editor::MSG_WINDOW_STATE)
        ShowWindow(window, SW_HIDE);
    return 0;
}

} // namespace

extern "C" const uint8_t *__cdecl GetFilterTable(void)
{
    const uint32_t flags = 4; // as the module's own
    const int32_t width = 320, height = 240;
    const char *name = Name;
    const editor::InitProc init = ManyInit;
    const editor::WindowMessageProc procedure = ManyWndProc;
    memcpy(Table + editor::TABLE_FLAGS, &flags, sizeof flags);
    memcpy(Table + editor::TABLE_WIDTH, &width, sizeof width);
    memcpy(Table + editor::TABLE_HEIGHT, &height, sizeof height);
    memcpy(Table + editor::TABLE_NAME, &name, sizeof name);
    memcpy(Table + editor::TABLE_ON_INIT, &init, sizeof init);
    memcpy(Table + editor::TABLE_ON_WINDOW_MESSAGE, &procedure, sizeof procedure);
    return Table;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID)
{
    Self = instance;
    return TRUE;
}
