/*
 * Runs one filter module inside this process, gives it windows and a record of host functions, and
 * logs what it does with them. Calls into the module's functions go through Call, which counts
 * their depth in in_module_; meanwhile the hooks on its imports and the functions in the record
 * report to Log. Those callbacks get no host object and find it through Current, so one host at a
 * time can be active. While a send is under way, sending_ holds the index of its log entry, by
 * which the playback window's procedure marks it received. Load must succeed before Init, Message
 * or PressKey reach module code.
 */
#include "standin_host.h"

#include <string.h>

using namespace editor;

// The process's one stand-in host, for the hooks the module calls; null when there is none.
static StandinHost *Current;

static const wchar_t FilterWindowClass[] = L"PokoranStandinFilter";

// The role is only a placeholder: Log sets it from the handle.
static Interaction MessageEntry(Did did, HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Interaction entry{did, Compared::Everything, Role::Unnamed, message, wparam, lparam};
    entry.handle = window;
    return entry;
}

// Failures are collected in failures_, not thrown. A second host, or one whose filter window could
// not be made, still exists as an object, but Load refuses to work with it.
StandinHost::StandinHost()
{
    if (Current != nullptr) {
        failures_.push_back("another stand-in host lives in this process: one at a time");
        return;
    }
    Current = this;
    // Marks this object as the one that owns Current, so that the destructor of a refused second
    // host leaves the first one's windows and classes alone.
    current_ = true;
    const HINSTANCE instance = GetModuleHandleW(nullptr);

    WNDCLASSW filter_class{};
    filter_class.lpfnWndProc = DefWindowProcW;
    filter_class.hInstance = instance;
    filter_class.lpszClassName = FilterWindowClass;
    WNDCLASSW playback_class{};
    playback_class.lpfnWndProc = PlaybackWindowProc;
    playback_class.hInstance = instance;
    playback_class.lpszClassName = PLAYBACK_CLASS;
    if (!RegisterClassW(&filter_class)) {
        Failed("RegisterClassW (the filter window's class)");
        return;
    }
    if (!RegisterClassW(&playback_class)) {
        Failed("RegisterClassW (the playback window's class)");
        // Takes back the first class, so that classes_ is true only when both are registered.
        UnregisterClassW(FilterWindowClass, instance);
        return;
    }
    classes_ = true;

    // Neither window takes activation, so that hiding one sends the other nothing.
    const HWND filter_window = CreateWindowExW(WS_EX_NOACTIVATE, FilterWindowClass,
                                               L"\u30dd\u30b3\u30e9\u30f3", // ポコラン
                                               WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                                               nullptr, instance, nullptr);
    if (filter_window == nullptr) {
        Failed("CreateWindowExW (the filter window)");
        return;
    }
    ShowWindow(filter_window, SW_SHOWNOACTIVATE);
    NameWindow(filter_window, Role::Filter);

    // The record needs its function table and window before the module runs, because Init and
    // Message pass it to the module.
    RestoreHostFunctions();
    SetRecordWindow(filter_window);
}

// Undoes the setup with the module first and the classes last: a window class can't be
// unregistered while a window of it exists.
StandinHost::~StandinHost()
{
    if (!current_)
        return;
    Unload();
    DestroyPlaybackWindow();
    if (const HWND filter_window = FilterWindow())
        DestroyWindow(filter_window);
    if (classes_) {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        UnregisterClassW(FilterWindowClass, instance);
        UnregisterClassW(PLAYBACK_CLASS, instance);
    }
    Current = nullptr;
}

// To be called straight after the Windows call that failed, since another call may overwrite the
// thread's last error.
void StandinHost::Failed(const char *what)
{
    failures_.push_back(std::string(what) + " failed: error " + std::to_string(GetLastError()));
}

// The order matters: imports are routed before GetFilterTable is called, so what the module does
// in that call is already logged. Its DllMain has run by then, inside LoadLibraryW, and goes
// unlogged. A failure after loading unloads the module again.
bool StandinHost::Load(const std::wstring &path)
{
    if (!current_ || FilterWindow() == nullptr) {
        failures_.push_back("Load: the host is not set up");
        return false;
    }
    if (module != nullptr) {
        failures_.push_back("Load: a module is loaded already; one at a time");
        return false;
    }
    module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
        Failed("LoadLibraryW (the module)");
        return false;
    }
    if (GetProcAddress(module, "GetFilterTable") == nullptr) {
        failures_.push_back("the module has no export GetFilterTable");
        Unload();
        return false;
    }
    if (!imports.Attach(module, ReplacementFor, OtherImportCalled)) {
        failures_.push_back("routing the module's imports: " + imports.failure);
        Unload();
        return false;
    }
    table = GetFilterTable();
    return true;
}

// True when no module is loaded, or when the freed one is really gone from the process.
bool StandinHost::Unload()
{
    if (module == nullptr)
        return true;
    // The imports are pointed back while the module is mapped: if it stays mapped after it is
    // freed, it calls Windows again and never the host's trampolines, which are then gone.
    if (!imports.Detach()) {
        failures_.push_back("pointing the module's imports back: " + imports.failure);
        return false;
    }
    // The path is read while the handle is still valid, because only a lookup by path can tell
    // afterwards whether the module stayed mapped. If something else holds a reference, the result
    // is false, though the host has already let go of the module.
    wchar_t path[MAX_PATH];
    const bool named = GetModuleFileNameW(module, path, MAX_PATH) != 0;
    FreeLibrary(module);
    module = nullptr;
    table = nullptr;
    return named && GetModuleHandleW(path) == nullptr;
}

// Keeps the stack and register check of each call for Balanced. The depth is a counter so that
// calls can nest: it goes 1, 2, 1, 0, and the playback window's queue is emptied only at 0, once
// the outermost call has returned.
uint32_t StandinHost::Call(const void *function, const uint32_t *arguments, uint32_t count)
{
    CallCheck check{};
    ++in_module_;
    const uint32_t result = CheckedCall(function, arguments, count, &check);
    --in_module_;
    calls_.push_back(check);
    if (in_module_ == 0)
        TakeQueuedMessages();
    return result;
}

// True as well when no call has been made since the start or the last StartAfresh.
bool StandinHost::Balanced() const
{
    for (const CallCheck &check : calls_)
        if (check.bytes_popped != 0 || check.registers_lost != 0)
            return false;
    return true;
}

const uint8_t *StandinHost::GetFilterTable()
{
    const void *entry = reinterpret_cast<const void *>(GetProcAddress(module, "GetFilterTable"));
    if (entry == nullptr)
        return nullptr;
    return reinterpret_cast<const uint8_t *>(Call(entry, nullptr, 0));
}

// Zero without a table, so callers handle a missing table and a null field alike. Pointers are
// kept as 32-bit values, which ties this host to a 32-bit build. Copying the bytes asks nothing of
// the offset's alignment.
uint32_t StandinHost::TableField(size_t offset) const
{
    uint32_t field = 0;
    if (table != nullptr)
        memcpy(&field, table + offset, sizeof field);
    return field;
}

std::string StandinHost::TableText(size_t offset) const
{
    const char *text = reinterpret_cast<const char *>(TableField(offset));
    return text != nullptr ? text : "";
}

// Returns 0 without calling anything when the table has no init function, the same value a failing
// init would give.
int StandinHost::Init()
{
    const void *on_init = reinterpret_cast<const void *>(TableField(TABLE_ON_INIT));
    if (on_init == nullptr)
        return 0;
    const uint32_t arguments[] = {reinterpret_cast<uint32_t>(record)};
    return static_cast<int>(Call(on_init, arguments, 1));
}

int StandinHost::Message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    const void *procedure = reinterpret_cast<const void *>(TableField(TABLE_ON_WINDOW_MESSAGE));
    if (procedure == nullptr)
        return 0;
    const uint32_t arguments[] = {
        reinterpret_cast<uint32_t>(window),
        message,
        static_cast<uint32_t>(wparam),
        static_cast<uint32_t>(lparam),
        0, // the edit handle, which this host has none of
        reinterpret_cast<uint32_t>(record),
    };
    return static_cast<int>(Call(procedure, arguments, 6));
}

// Modifiers must be equal, not merely included: Shift+Space doesn't run a command registered for
// plain Space. When two commands share a key, the one registered first wins.
const MenuItem *StandinHost::PressKey(int key, int modifiers)
{
    for (const MenuItem &item : menu_) {
        if (item.key == key && item.modifiers == modifiers) {
            Message(item.window, MSG_MENU_COMMAND, static_cast<WPARAM>(item.id), 0);
            return &item;
        }
    }
    return nullptr;
}

HWND StandinHost::RecordWindow() const
{
    HWND window;
    memcpy(&window, record + RECORD_WINDOW, sizeof window);
    return window;
}

void StandinHost::SetRecordWindow(HWND window)
{
    memcpy(record + RECORD_WINDOW, &window, sizeof window);
}

void StandinHost::SetRecordHostFunctions(void *const *host_functions)
{
    // Copies the pointer, not the table it points to, so the table must outlive its use by the
    // module.
    memcpy(record + RECORD_HOST_FUNCTIONS, &host_functions, sizeof host_functions);
}

// Puts a trap in each slot first and then the one real function over its own slot; the other way
// round, the trap would replace it.
void StandinHost::RestoreHostFunctions()
{
    const std::vector<void *> &traps = HostFunctionTraps();
    for (int slot = 0; slot < HOST_FUNCTION_SLOTS; ++slot)
        functions[slot] = traps[slot];
    functions[SLOT_REGISTER_MENU_ITEM] = reinterpret_cast<void *>(RegisterMenuItem);
    SetRecordHostFunctions(functions);
}

// Returns the window already open, if there is one, and null when the classes are missing or
// creation fails.
HWND StandinHost::CreatePlaybackWindow()
{
    if (PlaybackWindow() == nullptr && classes_) {
        const HWND window = CreateWindowExW(WS_EX_NOACTIVATE, PLAYBACK_CLASS, PLAYBACK_TITLE,
                                            WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                            nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr) {
            Failed("CreateWindowExW (the playback window)");
            return nullptr;
        }
        ShowWindow(window, SW_SHOWNOACTIVATE);
        NameWindow(window, Role::Playback);
    }
    return PlaybackWindow();
}

void StandinHost::DestroyPlaybackWindow()
{
    const HWND window = PlaybackWindow();
    if (window == nullptr)
        return;
    if (!DestroyWindow(window))
        Failed("DestroyWindow (the playback window)");
    // The handle stays known as Closed, so a module that goes on using it shows up in the log as
    // such and not as an unnamed window. With no window left in the Playback role, a new one can
    // be made.
    NameWindow(window, Role::Closed);
}

// Keeps one entry for a handle, the newest at the end. Windows may give a new window the handle of
// a destroyed one; the old role must then go, or RoleOf would still find it.
void StandinHost::NameWindow(HWND window, Role role)
{
    for (auto named = names_.begin(); named != names_.end(); ++named)
        if (named->first == window) {
            names_.erase(named);
            break;
        }
    names_.push_back({window, role});
}

Role StandinHost::RoleOf(HWND window) const
{
    if (window == nullptr)
        return Role::None;
    for (const auto &[handle, role] : names_)
        if (handle == window)
            return role;
    return Role::Unnamed;
}

// Searches from the end, so that of several windows with one role, such as closed ones, the last
// named is found.
HWND StandinHost::WindowOf(Role role) const
{
    for (auto named = names_.rbegin(); named != names_.rend(); ++named)
        if (named->second == role)
            return named->first;
    return nullptr;
}

std::vector<Interaction> StandinHost::TakeLog()
{
    std::vector<Interaction> taken;
    taken.swap(log_);
    return taken;
}

// Forgets the log, the registered commands and the call checks. The module, the windows, the
// strays and the failures stay as they are.
void StandinHost::StartAfresh()
{
    TakeLog();
    menu_.clear();
    calls_.clear();
}

void StandinHost::Log(Interaction entry)
{
    // The role is settled now, so an entry keeps what the window was at the time even if it is
    // closed later.
    entry.window = RoleOf(entry.handle);
    switch (entry.did) {
    case Did::Posted:
    case Did::OtherImport:
    case Did::HostFunction:
    case Did::Arrived:
    case Did::Queued:
        // These kinds are kept a second time in strays_, which TakeLog doesn't empty.
        strays_.push_back(entry);
        break;
    default:
        break;
    }
    log_.push_back(entry);
}

void StandinHost::TakeQueuedMessages()
{
    const HWND playback_window = PlaybackWindow();
    if (playback_window == nullptr)
        return;
    MSG message;
    // Messages are removed and logged but never dispatched, so a posted command doesn't reach the
    // window procedure. The flag narrows this to the posted kind and leaves input and painting in
    // the queue.
    while (PeekMessageW(&message, playback_window, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) {
        Log(MessageEntry(Did::Queued, message.hwnd, message.message, message.wParam,
                         message.lParam));
    }
}

// The functions the host watches by their arguments; every other import goes through a
// trampoline that logs it by name.
void *StandinHost::ReplacementFor(const char *dll, const char *function)
{
    // DLL names are compared without regard to case, as Windows does, but exported function names
    // are case-sensitive.
    if (_stricmp(dll, "user32.dll") != 0)
        return nullptr;
    static const std::pair<const char *, void *> hooks[] = {
        {"FindWindowA", reinterpret_cast<void *>(FindWindowHook)},
        {"SendMessageA", reinterpret_cast<void *>(SendMessageHook)},
        {"PostMessageA", reinterpret_cast<void *>(PostMessageHook)},
        {"ShowWindow", reinterpret_cast<void *>(ShowWindowHook)},
    };
    for (const auto &[name, hook] : hooks)
        if (strcmp(function, name) == 0)
            return hook;
    return nullptr;
}

// The hooks below run inside the module's calls. Each one does the module's call whatever
// happens, and logs it only while there is a host to log it to.

void __cdecl StandinHost::OtherImportCalled(uint32_t index)
{
    if (Current == nullptr || index >= Current->imports.names.size())
        return;
    Interaction entry{Did::OtherImport};
    entry.text = Current->imports.names[index];
    Current->Log(entry);
}

// A trap isn't told which slot it was called through, so each slot gets its own instance with the
// number compiled in.
template <int Slot> int __cdecl StandinHost::TrappedHostFunction()
{
    if (Current != nullptr) {
        Interaction entry{Did::HostFunction};
        entry.id = Slot;
        Current->Log(entry);
    }
    return 0; // cdecl: whatever the module pushed, it removes itself
}

const std::vector<void *> &StandinHost::HostFunctionTraps()
{
    // Built once, at the first call. The index sequence expands to one instance a slot, in order,
    // so traps[3] logs id 3.
    static const std::vector<void *> traps = []<size_t... Slots>(std::index_sequence<Slots...>) {
        return std::vector<void *>{reinterpret_cast<void *>(TrappedHostFunction<Slots>)...};
    }(std::make_index_sequence<HOST_FUNCTION_SLOTS>());
    return traps;
}

BOOL __cdecl StandinHost::RegisterMenuItem(void *record, const char *text, HWND window, int id,
                                           int key, int modifiers)
{
    if (Current == nullptr)
        return FALSE;
    // In a 32-bit cdecl frame the saved frame pointer lies at the frame address, the return
    // address 4 bytes above it and the first argument at 8: a frame at 0x0019F000 has its
    // arguments at 0x0019F008.
    const auto arguments_at = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) + 8;
    Interaction entry{Did::Register};
    entry.handle = window;
    entry.text = text != nullptr ? text : "";
    entry.id = id;
    entry.key = key;
    entry.modifiers = modifiers;
    entry.own_record = record == Current->record;
    Current->Log(entry);
    Current->menu_.push_back({entry.text, window, id, key, modifiers, arguments_at});
    return TRUE;
}

HWND WINAPI StandinHost::FindWindowHook(LPCSTR class_name, LPCSTR title)
{
    const HWND found = FindWindowA(class_name, title); // this program's own import: the real one
    if (Current != nullptr) {
        Interaction entry{Did::Lookup};
        entry.handle = found;
        // FindWindowA also takes an atom in place of the class name, which can't be read as a
        // string. A null class passes the same test and is logged as "#atom" too.
        entry.text = IS_INTRESOURCE(class_name) ? "#atom" : class_name;
        entry.title = title != nullptr ? title : "";
        Current->Log(entry);
    }
    return found;
}

LRESULT WINAPI StandinHost::SendMessageHook(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam)
{
    StandinHost *const host = Current;
    if (host == nullptr)
        return SendMessageA(window, message, wparam, lparam);
    // The send is logged before it is made, so whatever it sets off comes after it in the log. An
    // index is kept and not a pointer, because log_ may move as it grows. Sends can nest: with
    // entry 4 under way, an inner one logged as 5 makes sending_ 5, and restoring outer brings it
    // back to 4.
    const long outer = host->sending_;
    host->Log(MessageEntry(Did::Sent, window, message, wparam, lparam));
    host->sending_ = static_cast<long>(host->log_.size()) - 1;
    const LRESULT result = SendMessageA(window, message, wparam, lparam);
    host->sending_ = outer;
    return result;
}

BOOL WINAPI StandinHost::PostMessageHook(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (Current != nullptr)
        Current->Log(MessageEntry(Did::Posted, window, message, wparam, lparam));
    return PostMessageA(window, message, wparam, lparam);
}

BOOL WINAPI StandinHost::ShowWindowHook(HWND window, int show)
{
    // Logged first, because ShowWindow sends the window messages of its own, and those that reach
    // the playback window are logged as Arrived after this entry.
    if (Current != nullptr) {
        Interaction entry{Did::Show};
        entry.handle = window;
        entry.show = show;
        Current->Log(entry);
    }
    return ShowWindow(window, show);
}

LRESULT CALLBACK StandinHost::PlaybackWindowProc(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam)
{
    StandinHost *const host = Current;
    // Outside calls into the module nothing is logged, so the host's own creating, showing and
    // destroying of the window leaves no trace.
    if (host != nullptr && host->in_module_ > 0) {
        if (host->sending_ >= 0) {
            Interaction &sent = host->log_[host->sending_];
            // All four values must match, since a send can make Windows deliver other messages to
            // this window as well. Those are neither marked as the receipt nor logged as arrivals.
            if (sent.handle == window && sent.message == message && sent.wparam == wparam &&
                sent.lparam == lparam)
                sent.received = Receipt::SameThread;
        } else {
            host->Log(MessageEntry(Did::Arrived, window, message, wparam, lparam));
        }
        // A command during a module call ends here with result 0, whether it was sent or arrived
        // in another way.
        if (message == WM_COMMAND)
            return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
