#include "standin_host.h"

#include <stdio.h>
#include <string.h>

#include <utility>

#include "text.h"

using namespace editor;

static StandinHost *Current;

static const wchar_t FilterWindowClass[] = L"PokoranStandinFilter";

static HostEvent MessageEvent(HostEventKind kind, HWND window, UINT message, WPARAM wparam,
                              LPARAM lparam)
{
    HostEvent event;
    event.kind = kind;
    event.window = window;
    event.message = message;
    event.wparam = wparam;
    event.lparam = lparam;
    return event;
}

StandinHost::StandinHost()
{
    Current = this;
    const HINSTANCE instance = GetModuleHandleW(nullptr);

    WNDCLASSW filter_class{};
    filter_class.lpfnWndProc = DefWindowProcW;
    filter_class.hInstance = instance;
    filter_class.lpszClassName = FilterWindowClass;
    RegisterClassW(&filter_class);

    WNDCLASSW playback_class{};
    playback_class.lpfnWndProc = PlaybackWindowProc;
    playback_class.hInstance = instance;
    playback_class.lpszClassName = PLAYBACK_CLASS;
    RegisterClassW(&playback_class);

    // Neither window takes activation, so that hiding one sends the other nothing.
    filter_window = CreateWindowExW(WS_EX_NOACTIVATE, FilterWindowClass,
                                    L"\u30dd\u30b3\u30e9\u30f3", // ポコラン
                                    WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                                    instance, nullptr);
    ShowWindow(filter_window, SW_SHOWNOACTIVATE);

    RestoreHostFunctions();
    SetRecordWindow(filter_window);
}

StandinHost::~StandinHost()
{
    Unload();
    DestroyPlaybackWindow();
    DestroyWindow(filter_window);
    Current = nullptr;
}

bool StandinHost::Load(const std::wstring &path)
{
    module = LoadLibraryW(path.c_str());
    if (module == nullptr)
        return false;
    if (GetProcAddress(module, "GetFilterTable") == nullptr ||
        !imports.Attach(module, ReplacementFor, OtherImportCalled)) {
        Unload();
        return false;
    }
    table = GetFilterTable();
    return true;
}

bool StandinHost::Unload()
{
    if (module == nullptr)
        return true;
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(module, path, MAX_PATH);
    FreeLibrary(module);
    imports.Detach();
    module = nullptr;
    table = nullptr;
    return GetModuleHandleW(path) == nullptr;
}

uint32_t StandinHost::Call(const void *function, const uint32_t *arguments, uint32_t count)
{
    CallCheck check{};
    ++in_module_;
    const uint32_t result = CheckedCall(function, arguments, count, &check);
    --in_module_;
    calls.push_back(check);
    if (in_module_ == 0)
        TakeQueuedMessages();
    return result;
}

bool StandinHost::Balanced() const
{
    for (const CallCheck &check : calls)
        if (check.bytes_popped != 0 || check.registers_lost != 0)
            return false;
    return true;
}

const uint8_t *StandinHost::GetFilterTable()
{
    const void *entry = reinterpret_cast<const void *>(GetProcAddress(module, "GetFilterTable"));
    return reinterpret_cast<const uint8_t *>(Call(entry, nullptr, 0));
}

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

const MenuItem *StandinHost::PressKey(int key, int modifiers)
{
    for (const MenuItem &item : menu) {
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
    memcpy(record + RECORD_HOST_FUNCTIONS, &host_functions, sizeof host_functions);
}

void StandinHost::RestoreHostFunctions()
{
    const std::vector<void *> &traps = HostFunctionTraps();
    for (int slot = 0; slot < HOST_FUNCTION_SLOTS; ++slot)
        functions[slot] = traps[slot];
    functions[SLOT_REGISTER_MENU_ITEM] = reinterpret_cast<void *>(RegisterMenuItem);
    SetRecordHostFunctions(functions);
}

HWND StandinHost::CreatePlaybackWindow()
{
    if (playback_window == nullptr) {
        playback_window = CreateWindowExW(WS_EX_NOACTIVATE, PLAYBACK_CLASS, PLAYBACK_TITLE,
                                          WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                          GetModuleHandleW(nullptr), nullptr);
        ShowWindow(playback_window, SW_SHOWNOACTIVATE);
    }
    return playback_window;
}

void StandinHost::DestroyPlaybackWindow()
{
    if (playback_window != nullptr)
        DestroyWindow(playback_window);
    playback_window = nullptr;
}

long StandinHost::Log(const HostEvent &event)
{
    switch (event.kind) {
    case HostEventKind::Posted:
    case HostEventKind::OtherImport:
    case HostEventKind::HostFunction:
    case HostEventKind::Arrived:
    case HostEventKind::Queued:
        strays.push_back(event);
        break;
    default:
        break;
    }
    events.push_back(event);
    return static_cast<long>(events.size()) - 1;
}

void StandinHost::TakeQueuedMessages()
{
    if (playback_window == nullptr)
        return;
    MSG message;
    while (PeekMessageW(&message, playback_window, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE))
        Log(MessageEvent(HostEventKind::Queued, message.hwnd, message.message, message.wParam,
                         message.lParam));
}

// The functions the host watches by their arguments; every other import goes through a
// trampoline that logs it by name.
void *StandinHost::ReplacementFor(const char *dll, const char *function)
{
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

void __cdecl StandinHost::OtherImportCalled(uint32_t index)
{
    HostEvent event;
    event.kind = HostEventKind::OtherImport;
    event.text = Current->imports.names[index];
    Current->Log(event);
}

template <int Slot> int __cdecl StandinHost::TrappedHostFunction()
{
    HostEvent event;
    event.kind = HostEventKind::HostFunction;
    event.id = Slot;
    Current->Log(event);
    return 0; // cdecl: whatever the module pushed, it removes itself
}

const std::vector<void *> &StandinHost::HostFunctionTraps()
{
    static const std::vector<void *> traps = []<size_t... Slots>(std::index_sequence<Slots...>) {
        return std::vector<void *>{reinterpret_cast<void *>(TrappedHostFunction<Slots>)...};
    }(std::make_index_sequence<HOST_FUNCTION_SLOTS>());
    return traps;
}

BOOL __cdecl StandinHost::RegisterMenuItem(void *record, const char *text, HWND window, int id,
                                           int key, int modifiers)
{
    const auto arguments_at = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) + 8;
    HostEvent event;
    event.kind = HostEventKind::Register;
    event.window = window;
    event.text = text != nullptr ? text : "";
    event.id = id;
    event.key = key;
    event.modifiers = modifiers;
    event.own_record = record == Current->record;
    Current->Log(event);
    Current->menu.push_back({event.text, window, id, key, modifiers, arguments_at});
    return TRUE;
}

HWND WINAPI StandinHost::FindWindowHook(LPCSTR class_name, LPCSTR title)
{
    const HWND found = FindWindowA(class_name, title); // this program's own import: the real one
    HostEvent event;
    event.kind = HostEventKind::Lookup;
    event.window = found;
    event.text = IS_INTRESOURCE(class_name) ? "#atom" : class_name;
    event.title = title != nullptr ? title : "";
    Current->Log(event);
    return found;
}

LRESULT WINAPI StandinHost::SendMessageHook(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam)
{
    const long outer = Current->sending_;
    Current->sending_ =
        Current->Log(MessageEvent(HostEventKind::Sent, window, message, wparam, lparam));
    const LRESULT result = SendMessageA(window, message, wparam, lparam);
    Current->sending_ = outer;
    return result;
}

BOOL WINAPI StandinHost::PostMessageHook(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Current->Log(MessageEvent(HostEventKind::Posted, window, message, wparam, lparam));
    return PostMessageA(window, message, wparam, lparam);
}

BOOL WINAPI StandinHost::ShowWindowHook(HWND window, int show)
{
    HostEvent event;
    event.kind = HostEventKind::Show;
    event.window = window;
    event.show = show;
    Current->Log(event);
    return ShowWindow(window, show);
}

LRESULT CALLBACK StandinHost::PlaybackWindowProc(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam)
{
    if (Current != nullptr && Current->in_module_ > 0) {
        if (Current->sending_ >= 0) {
            HostEvent &sent = Current->events[Current->sending_];
            if (sent.window == window && sent.message == message && sent.wparam == wparam &&
                sent.lparam == lparam)
                sent.delivered = true;
        } else {
            Current->Log(MessageEvent(HostEventKind::Arrived, window, message, wparam, lparam));
        }
        if (message == WM_COMMAND)
            return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

std::string StandinHost::WindowName(HWND window) const
{
    if (window == nullptr)
        return "なし";
    if (window == filter_window)
        return "フィルタウィンドウ";
    if (window == playback_window)
        return "再生ウィンドウ";
    char handle[16];
    snprintf(handle, sizeof handle, "%p", static_cast<void *>(window));
    return handle;
}

static std::string KeyName(int key, int modifiers)
{
    std::string name = modifiers & MODIFIER_SHIFT ? "Shift+" : "";
    if (key == VK_SPACE)
        return name + "Space";
    char code[16];
    snprintf(code, sizeof code, "VK %d", key);
    return name + code;
}

static std::string MessageName(UINT message)
{
    if (message == WM_COMMAND)
        return "WM_COMMAND";
    char number[16];
    snprintf(number, sizeof number, "0x%04x", message);
    return number;
}

static std::string PlaybackCommandName(UINT message, WPARAM wparam)
{
    if (message != WM_COMMAND)
        return "";
    if (wparam == PLAYBACK_PLAY_PAUSE)
        return "（再生/一時停止）";
    if (wparam == PLAYBACK_STOP)
        return "（停止）";
    return "";
}

std::string StandinHost::Describe(const HostEvent &event) const
{
    char line[512];
    const auto message_line = [&](const char *how) {
        snprintf(line, sizeof line, "%s ← %s wparam %u lparam %ld%s（%s）",
                 WindowName(event.window).c_str(), MessageName(event.message).c_str(),
                 static_cast<unsigned>(event.wparam), static_cast<long>(event.lparam),
                 PlaybackCommandName(event.message, event.wparam).c_str(), how);
    };
    switch (event.kind) {
    case HostEventKind::Lookup:
        snprintf(line, sizeof line, "再生ウィンドウを検索: クラス「%s」タイトル「%s」→ %s",
                 Utf8FromCodePage932(event.text).c_str(),
                 Utf8FromCodePage932(event.title).c_str(), WindowName(event.window).c_str());
        break;
    case HostEventKind::Register:
        snprintf(line, sizeof line, "メニュー登録: 「%s」 id %d キー %s ウィンドウ %s%s",
                 Utf8FromCodePage932(event.text).c_str(), event.id,
                 KeyName(event.key, event.modifiers).c_str(), WindowName(event.window).c_str(),
                 event.own_record ? "" : "（渡したのと違うレコード）");
        break;
    case HostEventKind::Sent:
        message_line(event.delivered || event.window != playback_window ? "送信"
                                                                        : "送信、未着");
        break;
    case HostEventKind::Posted:
        message_line("ポスト");
        break;
    case HostEventKind::Arrived:
        message_line("SendMessageA 以外で到着");
        break;
    case HostEventKind::Queued:
        message_line("キューに残った");
        break;
    case HostEventKind::Show:
        snprintf(line, sizeof line, "%s を%s", WindowName(event.window).c_str(),
                 event.show == SW_HIDE ? "非表示にしました" : "表示状態を変更しました");
        break;
    case HostEventKind::OtherImport:
        snprintf(line, sizeof line, "想定外の呼び出し: %s", event.text.c_str());
        break;
    case HostEventKind::HostFunction:
        snprintf(line, sizeof line, "想定外のホスト関数: スロット %d", event.id);
        break;
    }
    return line;
}
