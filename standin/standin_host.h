// A stand-in for the editor: it loads a filter module, lends it a record, a window and the
// menu-registration function, calls its callbacks, and keeps a log of everything the module
// did to the host and to the host's windows. One per process.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string>
#include <vector>

#include "../host/filter_record.h"
#include "../host/filter_table.h"
#include "checked_call.h"

enum class HostEventKind {
    Lookup,   // FindWindowA: class, title and what it found
    Register, // RegisterMenuItem
    Sent,     // a message reached the playback window while the module was running
    Posted,   // a message was waiting in the playback window's queue after the module returned
    Show,     // ShowWindow
};

struct HostEvent {
    HostEventKind kind;
    HWND window = nullptr; // Lookup: found; Register: given; Sent, Posted: receiver; Show: shown
    UINT message = 0;      // Sent, Posted
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    std::string text;      // Lookup: class name; Register: menu text (both as the module gave them)
    std::string title;     // Lookup: window title
    int id = 0;            // Register
    int key = 0;
    int modifiers = 0;
    int show = 0;          // Show: the SW_ command
};

struct MenuItem {
    std::string text; // code page 932
    HWND window;
    int id;
    int key;
    int modifiers;
    uintptr_t arguments_at; // where the module's call put its arguments on the stack
};

class StandinHost {
public:
    StandinHost();
    ~StandinHost();
    StandinHost(const StandinHost &) = delete;
    StandinHost &operator=(const StandinHost &) = delete;

    // Loads the module, takes its table, and routes its calls to Windows through the log.
    // False when the module cannot be loaded or has no GetFilterTable.
    bool Load(const std::wstring &path);
    // Unloads the module; true when it is gone from the process.
    bool Unload();

    // The host's calls into the module, each checked for the cdecl contract.
    FilterTable *GetFilterTable();
    int Init();
    int Message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // A key press as the editor handles it: the command registered on the key reaches the
    // module as HOST_MSG_MENU_COMMAND. Returns that command, or null when none has the key.
    const MenuItem *PressKey(int key, int modifiers);

    // The playback window: top-level, class "AviUtl", title 再生ウィンドウ set in Unicode,
    // so that only code page 932 bytes find it through FindWindowA.
    HWND CreatePlaybackWindow();
    void DestroyPlaybackWindow();

    // Names a window for the log: フィルタウィンドウ, 再生ウィンドウ, なし, or its handle.
    std::string WindowName(HWND window) const;
    // One line of the log in Japanese, UTF-8.
    std::string Describe(const HostEvent &event) const;

    HMODULE module = nullptr;
    FilterTable *table = nullptr;
    FilterRecord record{};       // host_functions and window filled in, as the editor does
    HostFunctions functions{};   // slot 68 is RegisterMenuItem
    HWND filter_window = nullptr;   // the filter's own window, shown
    HWND playback_window = nullptr; // null until created

    std::vector<HostEvent> events; // what the module did, oldest first
    std::vector<MenuItem> menu;    // what the module registered, in order
    std::vector<CallCheck> calls;  // one per call into the module, in order

    // True while every call into the module kept the cdecl contract.
    bool Balanced() const;

private:
    uint32_t Call(const void *function, const uint32_t *arguments, uint32_t count);
    void TakePostedMessages();

    static BOOL __cdecl RegisterMenuItem(FilterRecord *record, const char *text, HWND window,
                                         int id, int key, int modifiers);
    static HWND WINAPI FindWindowHook(LPCSTR class_name, LPCSTR title);
    static BOOL WINAPI ShowWindowHook(HWND window, int show);
    static LRESULT CALLBACK PlaybackWindowProc(HWND window, UINT message, WPARAM wparam,
                                               LPARAM lparam);

    int in_module_ = 0;
};
