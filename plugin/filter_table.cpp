// The module's one export and the table it hands the editor.
#include "../host/filter_table.h"
#include "pokoran.h"
#include "version.h"

#define FILTER_NAME "\x83\x7c\x83\x52\x83\x89\x83\x93" // ポコラン

static const char FilterName[] = FILTER_NAME;
static const char InfoText[] = FILTER_NAME " version " POKORAN_VERSION; // ポコラン version 0.01

// Plain writable data, as the editor expects; nothing in the module writes it. The variable
// bears the name of its type, as in the editor's C interface, so the type is `struct FilterTable`
// from here on.
static struct FilterTable FilterTable = {
    .flags = FILTER_TABLE_FLAGS,
    .width = 320,
    .height = 240,
    .name = FilterName,
    .on_init = FilterInit,
    .on_window_message = FilterWndProc,
    .info_text = InfoText,
};

extern "C" struct FilterTable *__cdecl GetFilterTable(void)
{
    return &FilterTable;
}
