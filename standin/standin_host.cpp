#include "standin_host.h"

#include <stdio.h>

#include "../host/messages.h"
#include "import_hook.h"
#include "text.h"

static StandinHost *Current;

static const wchar_t FilterWindowClass[] = L"PokoranStandinFilter";
static const wchar_t PlaybackWindowClass[] = L"AviUtl";
static const wchar_t PlaybackWindowTitle[] = L"\u518d\u751f\u30a6\u30a3\u30f3\u30c9\u30a6"; // 再生ウィンドウ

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
    playback_class.lpszClassName = PlaybackWindowClass;
    RegisterClassW(&playback_class);

    // Neither window takes activation, so that hiding one sends the other nothing.
    filter_window = CreateWindowExW(WS_EX_NOACTIVATE, FilterWindowClass,
                                    L"\u30dd\u30b3\u30e9\u30f3", // ポコラン
                                    WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                                    instance, nullptr);
    ShowWindow(filter_window, SW_SHOWNOACTIVATE);

    functions.register_menu_item = RegisterMenuItem;
    record.host_functions = &functions;
    record.window = filter_window;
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
    if (GetProcAddress(module, "GetFilterTable") == nullptr) {
        Unload();
        return false;
    }
    HookImport(module, "user32.dll", "FindWindowA", reinterpret_cast<void *>(FindWindowHook));
    HookImport(module, "user32.dll", "ShowWindow", reinterpret_cast<void *>(ShowWindowHook));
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
        TakePostedMessages();
    return result;
}

bool StandinHost::Balanced() const
{
    for (const CallCheck &check : calls)
        if (check.bytes_popped != 0 || check.registers_lost != 0)
            return false;
    return true;
}

FilterTable *StandinHost::GetFilterTable()
{
    const void *entry = reinterpret_cast<const void *>(GetProcAddress(module, "GetFilterTable"));
    return reinterpret_cast<FilterTable *>(Call(entry, nullptr, 0));
}

int StandinHost::Init()
{
    if (table == nullptr || table->on_init == nullptr)
        return 0;
    const uint32_t arguments[] = {reinterpret_cast<uint32_t>(&record)};
    return static_cast<int>(
        Call(reinterpret_cast<const void *>(table->on_init), arguments, 1));
}

int StandinHost::Message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (table == nullptr || table->on_window_message == nullptr)
        return 0;
    const uint32_t arguments[] = {
        reinterpret_cast<uint32_t>(window),
        message,
        static_cast<uint32_t>(wparam),
        static_cast<uint32_t>(lparam),
        0, // the edit handle, which this host has none of
        reinterpret_cast<uint32_t>(&record),
    };
    return static_cast<int>(
        Call(reinterpret_cast<const void *>(table->on_window_message), arguments, 6));
}

const MenuItem *StandinHost::PressKey(int key, int modifiers)
{
    for (const MenuItem &item : menu) {
        if (item.key == key && item.modifiers == modifiers) {
            Message(item.window, HOST_MSG_MENU_COMMAND, static_cast<WPARAM>(item.id), 0);
            return &item;
        }
    }
    return nullptr;
}

HWND StandinHost::CreatePlaybackWindow()
{
    if (playback_window == nullptr) {
        playback_window = CreateWindowExW(WS_EX_NOACTIVATE, PlaybackWindowClass,
                                          PlaybackWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0, 640,
                                          480, nullptr, nullptr, GetModuleHandleW(nullptr),
                                          nullptr);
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

void StandinHost::TakePostedMessages()
{
    if (playback_window == nullptr)
        return;
    MSG message;
    while (PeekMessageW(&message, playback_window, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) {
        HostEvent event;
        event.kind = HostEventKind::Posted;
        event.window = message.hwnd;
        event.message = message.message;
        event.wparam = message.wParam;
        event.lparam = message.lParam;
        events.push_back(event);
    }
}

BOOL __cdecl StandinHost::RegisterMenuItem(FilterRecord *, const char *text, HWND window, int id,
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
    Current->events.push_back(event);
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
    Current->events.push_back(event);
    return found;
}

BOOL WINAPI StandinHost::ShowWindowHook(HWND window, int show)
{
    HostEvent event;
    event.kind = HostEventKind::Show;
    event.window = window;
    event.show = show;
    Current->events.push_back(event);
    return ShowWindow(window, show);
}

LRESULT CALLBACK StandinHost::PlaybackWindowProc(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam)
{
    if (Current != nullptr && Current->in_module_ > 0) {
        HostEvent event;
    event.kind = HostEventKind::Sent;
        event.window = window;
        event.message = message;
        event.wparam = wparam;
        event.lparam = lparam;
        Current->events.push_back(event);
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
    std::string name = modifiers & HOST_KEY_SHIFT ? "Shift+" : "";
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
    if (wparam == PLAYBACK_CMD_PLAY_PAUSE)
        return "（再生/一時停止）";
    if (wparam == PLAYBACK_CMD_STOP)
        return "（停止）";
    return "";
}

std::string StandinHost::Describe(const HostEvent &event) const
{
    char line[512];
    switch (event.kind) {
    case HostEventKind::Lookup:
        snprintf(line, sizeof line, "再生ウィンドウを検索: クラス「%s」タイトル「%s」→ %s",
                 Utf8FromCodePage932(event.text).c_str(),
                 Utf8FromCodePage932(event.title).c_str(), WindowName(event.window).c_str());
        break;
    case HostEventKind::Register:
        snprintf(line, sizeof line, "メニュー登録: 「%s」 id %d キー %s ウィンドウ %s",
                 Utf8FromCodePage932(event.text).c_str(), event.id,
                 KeyName(event.key, event.modifiers).c_str(), WindowName(event.window).c_str());
        break;
    case HostEventKind::Sent:
    case HostEventKind::Posted:
        snprintf(line, sizeof line, "%s ← %s wparam %u lparam %ld%s（%s）",
                 WindowName(event.window).c_str(), MessageName(event.message).c_str(),
                 static_cast<unsigned>(event.wparam), static_cast<long>(event.lparam),
                 PlaybackCommandName(event.message, event.wparam).c_str(),
                 event.kind == HostEventKind::Sent ? "送信" : "ポスト");
        break;
    case HostEventKind::Show:
        snprintf(line, sizeof line, "%s を%s", WindowName(event.window).c_str(),
                 event.show == SW_HIDE ? "非表示にしました" : "表示状態を変更しました");
        break;
    }
    return line;
}
