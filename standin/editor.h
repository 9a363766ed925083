// The editor as the test side sees it: the stand-in host, the tests, the fault module, the
// playback peer, the benchmark and the real-editor rig all take it from here. Written out from
// what the editor does, byte offsets and numbers, and never taken from the module's own
// declarations in host/, so that a misreading there cannot agree with itself here.
#pragma once

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

namespace editor {

// The filter table the module returns: 40 little-endian 4-byte fields, read by offset.
const size_t TABLE_SIZE = 160;
const size_t TABLE_FLAGS = 0;
const size_t TABLE_WIDTH = 4;
const size_t TABLE_HEIGHT = 8;
const size_t TABLE_NAME = 12;              // code page 932 text
const size_t TABLE_ON_INIT = 52;           // InitProc
const size_t TABLE_ON_WINDOW_MESSAGE = 64; // WindowMessageProc
const size_t TABLE_INFO_TEXT = 84;         // code page 932 text

// The record the editor lends the filter. The editor's record is larger than the two fields
// a filter reads; the stand-in lends this many bytes, all zero but those two.
const size_t RECORD_SIZE = 512;
const size_t RECORD_HOST_FUNCTIONS = 96; // the host-function table
const size_t RECORD_WINDOW = 100;        // the filter's own window, or null

// What the editor calls, and what it lends.
typedef const uint8_t *(__cdecl *GetFilterTableProc)(void);
typedef int(__cdecl *InitProc)(void *record);
typedef int(__cdecl *WindowMessageProc)(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                        void *edit, void *record);
typedef BOOL(__cdecl *RegisterMenuItemProc)(void *record, const char *text, HWND window, int id,
                                            int key, int modifiers);
typedef int(__cdecl *AnyHostFunction)(void);

// The host-function table: 4-byte function pointers. Slot 68 adds a menu command
// (RegisterMenuItemProc); every other slot is a function this kind of module never calls.
const int HOST_FUNCTION_SLOTS = 128;
const int SLOT_REGISTER_MENU_ITEM = 68;
const int SLOT_BEFORE_REGISTRATION = SLOT_REGISTER_MENU_ITEM - 1; // 67: one a module may miscount to
const int MODIFIER_SHIFT = 1;

// Notifications to the filter's window (WM_USER + 110, WM_USER + 113).
const UINT MSG_WINDOW_STATE = 0x400 + 110; // 1134
const UINT MSG_MENU_COMMAND = 0x400 + 113; // 1137: the command's id in the low 16 bits of wparam

// The playback window, and the commands it takes as WM_COMMAND wparam, with lparam 0.
const wchar_t PLAYBACK_CLASS[] = L"AviUtl";
const wchar_t PLAYBACK_TITLE[] = L"\u518d\u751f\u30a6\u30a3\u30f3\u30c9\u30a6"; // 再生ウィンドウ
const char PLAYBACK_CLASS_932[] = "AviUtl";
const char PLAYBACK_TITLE_932[] =
    "\x8d\xc4\x90\xb6\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45"; // 再生ウィンドウ
const WPARAM PLAYBACK_STOP = 101;
const WPARAM PLAYBACK_PLAY_PAUSE = 105;
// What the editor posts its own playback window when it starts and pauses playing.
const WPARAM PLAYBACK_PLAYS = 100;
const WPARAM PLAYBACK_PAUSES = 102;
// What it posts, with an lparam of its own, to play from the current frame: its own command
// 現在のフレームから再生ウィンドウで再生/停止 posts it, and 拡張編集's preview too.
const WPARAM PLAYBACK_FROM_CURRENT_FRAME = 901;

// The module's two commands as the editor lists and delivers them: the text in its menu and
// key list, the id it sends back, the default key, and what the playback window must be sent.
struct Command {
    const char *text; // code page 932
    int id;
    int key;
    int modifiers;
    WPARAM playback;
};

const Command PLAY_PAUSE = {"\x8d\xc4\x90\xb6\x2f\x88\xea\x8e\x9e\x92\xe2\x8e\x7e", // 再生/一時停止
                            10000, VK_SPACE, 0, PLAYBACK_PLAY_PAUSE};
const Command STOP = {"\x92\xe2\x8e\x7e", // 停止
                      10001, VK_SPACE, MODIFIER_SHIFT, PLAYBACK_STOP};

// The module's name and information text, as the editor reads them from the table.
const char FILTER_NAME_932[] = "\x83\x7c\x83\x52\x83\x89\x83\x93"; // ポコラン

} // namespace editor
