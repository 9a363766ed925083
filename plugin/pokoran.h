// What the module's files share: the two callbacks, the playback-window lookup and the commands.
#pragma once

#include <windows.h>

#include "../host/filter_record.h"

extern "C" int __cdecl FilterInit(FilterRecord *record);
extern "C" int __cdecl FilterWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                     void *edit, FilterRecord *record);

// The editor's playback window, looked up while the filter has a window of its own and none is
// known yet, then kept for as long as the module is loaded. Null when none was found.
HWND FindPlaybackWindow(const FilterRecord *record);

const int ID_PLAY_PAUSE = 10000;
const int ID_STOP = 10001;

struct MenuCommand {
    int id;
    const char *text;        // code page 932
    int key;                 // virtual-key code
    int modifiers;           // 0, or HOST_KEY_SHIFT
    WPARAM playback_command; // what the playback window is sent for it
};

// In the order in which they are registered.
extern const MenuCommand MenuCommands[2];
