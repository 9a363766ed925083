// Messages of the filter's window: keep it hidden, pass the menu commands on to playback.
#include "../host/messages.h"
#include "pokoran.h"

extern "C" int __cdecl FilterWndProc(HWND window, UINT message, WPARAM wparam, LPARAM, void *,
                                     FilterRecord *record)
{
    switch (message) {
    case HOST_MSG_WINDOW_STATE:
        ShowWindow(window, SW_HIDE);
        break;

    case HOST_MSG_MENU_COMMAND: {
        // Looked up before the id is read: any command may find the playback window.
        const HWND target = FindPlaybackWindow(record);
        if (target == nullptr)
            break;
        const int id = LOWORD(wparam);
        for (const MenuCommand &command : MenuCommands) {
            if (command.id == id) {
                SendMessageA(target, WM_COMMAND, command.playback_command, 0);
                break;
            }
        }
        break;
    }

    [[likely]] default: // nearly every message the editor sends: nothing to do, no jump taken
        break;
    }
    return 0;
}
