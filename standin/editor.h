// The editor's side of a filter module, as the stand-in host keeps it: written out here from
// what the editor does, byte offsets and numbers, and never taken from the module's own
// declarations, so that a misreading there cannot agree with itself here.
#pragma once

#include <windows.h>

#include <stddef.h>

namespace editor {

// The filter table the module returns: 40 little-endian 4-byte fields, read by offset.
const size_t TABLE_SIZE = 160;
const size_t TABLE_FLAGS = 0;
const size_t TABLE_WIDTH = 4;
const size_t TABLE_HEIGHT = 8;
const size_t TABLE_NAME = 12;              // code page 932 text
const size_t TABLE_ON_INIT = 52;           // int __cdecl (record)
const size_t TABLE_ON_WINDOW_MESSAGE = 64; // int __cdecl (window, message, wparam, lparam,
                                           //              edit, record)
const size_t TABLE_INFO_TEXT = 84;         // code page 932 text

// The record the editor lends the filter. The editor's record is larger than the two fields
// a filter reads; the stand-in lends this many bytes, all zero but those two.
const size_t RECORD_SIZE = 512;
const size_t RECORD_HOST_FUNCTIONS = 96; // the host-function table
const size_t RECORD_WINDOW = 100;        // the filter's own window, or null

// The host-function table: 4-byte function pointers. Slot 68 adds a menu command:
//   BOOL __cdecl (record, text, window, id, key, modifiers)
const int HOST_FUNCTION_SLOTS = 128;
const int SLOT_REGISTER_MENU_ITEM = 68;
const int MODIFIER_SHIFT = 1;

// Notifications to the filter's window (WM_USER + 110, WM_USER + 113).
const UINT MSG_WINDOW_STATE = 0x400 + 110; // 1134
const UINT MSG_MENU_COMMAND = 0x400 + 113; // 1137: the command's id in the low 16 bits of wparam

// The playback window, and the commands it takes as WM_COMMAND wparam, with lparam 0.
const wchar_t PLAYBACK_CLASS[] = L"AviUtl";
const wchar_t PLAYBACK_TITLE[] = L"\u518d\u751f\u30a6\u30a3\u30f3\u30c9\u30a6"; // 再生ウィンドウ
const WPARAM PLAYBACK_STOP = 101;
const WPARAM PLAYBACK_PLAY_PAUSE = 105;

} // namespace editor
