// Notifications the editor sends to a filter's window, and the commands its playback window obeys.
#pragma once

#include <windows.h>

// Sent to the filter's window; the module answers by hiding the window it is sent with.
const UINT HOST_MSG_WINDOW_STATE = WM_USER + 110; // 1134
// A menu command of this filter was chosen: its id is the low 16 bits of wparam.
const UINT HOST_MSG_MENU_COMMAND = WM_USER + 113; // 1137

static_assert(HOST_MSG_WINDOW_STATE == 1134, "");
static_assert(HOST_MSG_MENU_COMMAND == 1137, "");

// The playback window: top-level, class "AviUtl", title "再生ウィンドウ".
// Each command goes to it as WM_COMMAND with the command in wparam and 0 in lparam.
const WPARAM PLAYBACK_CMD_STOP = 101;
const WPARAM PLAYBACK_CMD_PLAY_PAUSE = 105;

// Modifier flags of RegisterMenuItem.
const int HOST_KEY_SHIFT = 1;
