// The filter table: what the editor reads from a filter module when it loads it.
// 40 consecutive 4-byte little-endian fields; this module fills only the ones named here.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

struct FilterRecord;

typedef int(__cdecl *FilterInitProc)(FilterRecord *record);
typedef int(__cdecl *FilterWindowMessageProc)(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam, void *edit, FilterRecord *record);

// Set in `flags` by this filter; the editor gives it its meaning.
const uint32_t FILTER_TABLE_FLAGS = 4;

struct FilterTable {
    uint32_t flags;                            //   0
    int32_t width;                             //   4
    int32_t height;                            //   8
    const char *name;                          //  12  code page 932
    uint32_t reserved_16[9];                   //  16 .. 48
    FilterInitProc on_init;                    //  52
    uint32_t reserved_56[2];                   //  56, 60
    FilterWindowMessageProc on_window_message; //  64
    uint32_t reserved_68[4];                   //  68 .. 80
    const char *info_text;                     //  84  code page 932
    uint32_t reserved_88[18];                  //  88 .. 156
};

static_assert(sizeof(void *) == 4, "the editor is a 32-bit program");
static_assert(offsetof(FilterTable, flags) == 0, "");
static_assert(offsetof(FilterTable, width) == 4, "");
static_assert(offsetof(FilterTable, height) == 8, "");
static_assert(offsetof(FilterTable, name) == 12, "");
static_assert(offsetof(FilterTable, reserved_16) == 16, "");
static_assert(offsetof(FilterTable, on_init) == 52, "");
static_assert(offsetof(FilterTable, reserved_56) == 56, "");
static_assert(offsetof(FilterTable, on_window_message) == 64, "");
static_assert(offsetof(FilterTable, reserved_68) == 68, "");
static_assert(offsetof(FilterTable, info_text) == 84, "");
static_assert(offsetof(FilterTable, reserved_88) == 88, "");
static_assert(sizeof(FilterTable) == 160, "");

// The module's one export, looked up by this undecorated name.
typedef FilterTable *(__cdecl *GetFilterTableProc)(void);
