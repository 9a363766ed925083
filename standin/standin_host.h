// A stand-in for the editor: it loads a filter module, lends it a record, a window and a table
// of host functions, calls its callbacks, and keeps a log of everything the module did: every
// call to Windows, every host function called, every message that reached the playback window.
// Its picture of the editor is editor.h alone. One per process.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string>
#include <vector>

#include "checked_call.h"
#include "editor.h"
#include "import_hook.h"

enum class HostEventKind {
    Lookup,       // FindWindowA: class, title and what it found
    Register,     // host function 68, RegisterMenuItem
    Sent,         // SendMessageA: receiver and message; `delivered` once the playback window got it
    Posted,       // PostMessageA
    Show,         // ShowWindow
    OtherImport,  // any other function the module imports: its name in `text`
    HostFunction, // a host function other than 68: its slot in `id`
    Arrived,      // a message reached the playback window during a call, but not by SendMessageA
    Queued,       // a message waited in the playback window's queue after a call
};

struct HostEvent {
    HostEventKind kind;
    HWND window = nullptr; // Lookup: found; Register: given; Sent, Posted, Arrived, Queued:
                           // receiver; Show: shown
    UINT message = 0;      // Sent, Posted, Arrived, Queued
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    std::string text;      // Lookup: class name; Register: menu text, as the module gave them;
                           // OtherImport: the function
    std::string title;     // Lookup: window title
    int id = 0;            // Register: command id; HostFunction: slot
    int key = 0;           // Register
    int modifiers = 0;     // Register
    int show = 0;          // Show: the SW_ command
    bool delivered = false;  // Sent: the playback window received it before SendMessageA returned
    bool own_record = true;  // Register: the module passed the record it was given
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

    // Loads the module, routes every one of its imports through the log, and takes its table.
    // False when the module cannot be loaded or has no GetFilterTable.
    bool Load(const std::wstring &path);
    // Unloads the module; true when it is gone from the process.
    bool Unload();

    // The host's calls into the module, each checked for the cdecl contract.
    const uint8_t *GetFilterTable();
    int Init();
    int Message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // A key press as the editor handles it: the command registered on the key reaches the
    // module as MSG_MENU_COMMAND. Returns that command, or null when none has the key.
    const MenuItem *PressKey(int key, int modifiers);

    // The table the module returned, read by offset (editor::TABLE_...).
    uint32_t TableField(size_t offset) const;
    std::string TableText(size_t offset) const; // a code page 932 text the field points to

    // The record's two fields the editor fills in.
    HWND RecordWindow() const;
    void SetRecordWindow(HWND window);
    void SetRecordHostFunctions(void *const *host_functions); // null: none
    // The record pointing at `functions` again, slot 68 registering and every other slot a trap.
    void RestoreHostFunctions();

    // The playback window: top-level, class "AviUtl", title 再生ウィンドウ set in Unicode,
    // so that only code page 932 bytes find it through FindWindowA.
    HWND CreatePlaybackWindow();
    void DestroyPlaybackWindow();

    // Names a window for the log: フィルタウィンドウ, 再生ウィンドウ, なし, or its handle.
    std::string WindowName(HWND window) const;
    // One line of the log in Japanese, UTF-8.
    std::string Describe(const HostEvent &event) const;

    HMODULE module = nullptr;
    const uint8_t *table = nullptr; // as GetFilterTable returned it
    alignas(4) uint8_t record[editor::RECORD_SIZE] = {};
    void *functions[editor::HOST_FUNCTION_SLOTS] = {};
    HWND filter_window = nullptr;   // the filter's own window, shown
    HWND playback_window = nullptr; // null until created

    std::vector<HostEvent> events; // what the module did, oldest first
    // What no module of this kind does, kept apart from `events` and never cleared by its
    // readers: posts, messages that reached the playback window by other ways, calls of any
    // other import and of any other host function.
    std::vector<HostEvent> strays;
    std::vector<MenuItem> menu;    // what the module registered, in order
    std::vector<CallCheck> calls;  // one per call into the module, in order
    ImportWatch imports;           // the module's imports, as routed

    // True while every call into the module kept the cdecl contract.
    bool Balanced() const;

private:
    uint32_t Call(const void *function, const uint32_t *arguments, uint32_t count);
    long Log(const HostEvent &event); // its index in `events`
    void TakeQueuedMessages();

    static void *ReplacementFor(const char *dll, const char *function);
    static void __cdecl OtherImportCalled(uint32_t index);
    template <int Slot> static int __cdecl TrappedHostFunction();
    static const std::vector<void *> &HostFunctionTraps();
    static BOOL __cdecl RegisterMenuItem(void *record, const char *text, HWND window, int id,
                                         int key, int modifiers);
    static HWND WINAPI FindWindowHook(LPCSTR class_name, LPCSTR title);
    static LRESULT WINAPI SendMessageHook(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static BOOL WINAPI PostMessageHook(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static BOOL WINAPI ShowWindowHook(HWND window, int show);
    static LRESULT CALLBACK PlaybackWindowProc(HWND window, UINT message, WPARAM wparam,
                                               LPARAM lparam);

    int in_module_ = 0;
    long sending_ = -1; // the event of the SendMessageA in progress, to the playback window
};
