// The editor's record for a loaded filter, and the table of functions it lends the filter.
// Only the fields a filter relies on are named; the editor's record goes on past `window`.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

struct FilterRecord;

// Adds a menu command with a default key; choosing it, or pressing the key, sends
// HOST_MSG_MENU_COMMAND with `id` to the filter whose `window` is given.
// `modifiers`: 0 for the bare key, 1 for Shift.
typedef BOOL(__cdecl *RegisterMenuItemProc)(FilterRecord *record, const char *text, HWND window,
                                            int id, int key, int modifiers);

const int HOST_FUNCTIONS_REGISTER_MENU_ITEM = 68;

struct HostFunctions {
    void *slots_0[HOST_FUNCTIONS_REGISTER_MENU_ITEM]; //   0 .. 268
    RegisterMenuItemProc register_menu_item;          // 272
};

static_assert(offsetof(HostFunctions, register_menu_item) == 272, "");
static_assert(sizeof(RegisterMenuItemProc) == 4, "");

struct FilterRecord {
    uint32_t fields_0[24];         //   0 .. 92
    HostFunctions *host_functions; //  96  supplied before on_init is called
    HWND window;                   // 100  the filter's own window; may be null
};

static_assert(offsetof(FilterRecord, host_functions) == 96, "");
static_assert(offsetof(FilterRecord, window) == 100, "");
static_assert(sizeof(FilterRecord) == 104, "");
