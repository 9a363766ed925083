// A stand-in for the editor: it loads a filter module, lends it a record, a window and a table
// of host functions, calls its callbacks, and logs everything the module did (interaction.h):
// every call to Windows, every host function called, every message that reached the playback
// window. Its picture of the editor is editor.h alone. One at a time in a process: a second
// one, while the first lives, refuses to load anything.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string>
#include <utility>
#include <vector>

#include "checked_call.h"
#include "editor.h"
#include "import_hook.h"
#include "interaction.h"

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
    // False, with the reason among the failures, when the module cannot be loaded, has no
    // GetFilterTable, or one is loaded already.
    bool Load(const std::wstring &path);
    // Points the module's imports back and unloads it; true when it is gone from the process.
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
    // so that only code page 932 bytes find it through FindWindowA. Null, with the reason among
    // the failures, when it cannot be made. Closed, its handle is named Role::Closed.
    HWND CreatePlaybackWindow();
    void DestroyPlaybackWindow();

    // Every window the log names, kept here alone: the host names its own (the filter's,
    // the playback window, a closed one), a test the others it makes.
    void NameWindow(HWND window, Role role);
    Role RoleOf(HWND window) const;    // Role::None for null, Role::Unnamed for a stranger
    HWND WindowOf(Role role) const;    // the window given `role` last, or null
    HWND FilterWindow() const { return WindowOf(Role::Filter); }     // shown from the start
    HWND PlaybackWindow() const { return WindowOf(Role::Playback); } // null unless open

    // What the module did since the log was last taken, oldest first; the log is then empty.
    std::vector<Interaction> TakeLog();
    // The log, the menu and the calls' checks emptied, so that a new session, or a step, is
    // checked on its own; the strays and the failures stay, for the test's end.
    void StartAfresh();
    // What no module of this kind does, also in the log and never emptied: posts, messages
    // that reached the playback window by other ways, calls of any other import and of any
    // other host function.
    const std::vector<Interaction> &Strays() const { return strays_; }
    const std::vector<MenuItem> &Menu() const { return menu_; } // registered, in order
    // Each Windows call of the host's that failed, with its error: a test with any is void.
    const std::vector<std::string> &Failures() const { return failures_; }
    // True while every call into the module kept the cdecl contract.
    bool Balanced() const;

    HMODULE module = nullptr;
    const uint8_t *table = nullptr; // as GetFilterTable returned it
    alignas(4) uint8_t record[editor::RECORD_SIZE] = {};
    void *functions[editor::HOST_FUNCTION_SLOTS] = {};
    ImportWatch imports; // the module's imports, as routed

private:
    uint32_t Call(const void *function, const uint32_t *arguments, uint32_t count);
    void Log(Interaction entry);
    void Failed(const char *what);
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

    bool current_ = false;     // this is the process's stand-in host
    bool classes_ = false;     // its window classes are registered
    int in_module_ = 0;
    long sending_ = -1;        // the entry of the SendMessageA in progress, to the playback window
    std::vector<std::pair<HWND, Role>> names_; // the one named last, last
    std::vector<Interaction> log_;
    std::vector<Interaction> strays_;
    std::vector<MenuItem> menu_;
    std::vector<CallCheck> calls_; // one per call into the module, in order
    std::vector<std::string> failures_;
};
