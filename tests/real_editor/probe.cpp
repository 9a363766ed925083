// editor-probe.dll: the tests' eyes inside the editor. The test program loads it into the
// editor's user-interface thread with a window hook; the probe then hooks that thread itself,
// pins itself in the process and stays for as long as the editor runs.
// It writes its files in the folder named by POKORAN_PROBE_DIR (in the editor's environment).
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor.h"
#include "foreground_rules.h"
#include "interaction.h"
#include "probe_protocol.h"
#include "text.h"

namespace {

// A request's answer: done, or what it asked for is not there.
struct Reply {
    bool done;
    std::string text;
};

Reply Done(std::string text) { return {true, std::move(text)}; }
Reply NotDone(std::string text) { return {false, std::move(text)}; }

HMODULE Self;
UINT RequestMessage, MarkMessage;
HWND MainWindow;
HHOOK SentHookHandle, PostedHookHandle;
HHOOK ActivationHookHandle; // the Windows way's: the foreground's rules kept for the editor's activations
bool RulesKept;
int LostLines; // lines that could not be written to events.txt or filter.txt
int LostMarks; // marks that could not be posted for their second round
// The marks posted after the commands invoke posts: the last one posted, and the last taken in
// its second round (taken, then posted once more behind what came meanwhile, and taken again).
LPARAM MarksPosted, MarkTaken;

bool Append(const wchar_t *name, const std::string &line)
{
    FILE *file = _wfopen(ProbeFile(name).c_str(), L"ab");
    if (file == nullptr)
        return false;
    const bool written = fprintf(file, "%s\n", line.c_str()) > 0;
    return fclose(file) == 0 && written;
}

// The window's title as the system keeps it. No message reaches the window: the hooks ask
// this of windows in the middle of the editor's own messages, and must not add any.
std::wstring WindowTitle(HWND window)
{
    wchar_t title[512] = L"";
    InternalGetWindowText(window, title, 512);
    return title;
}

// A menu item's text as the user reads it: no "&", nothing after a tab.
std::wstring ItemText(HMENU menu, int position)
{
    wchar_t text[256] = L"";
    GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
    std::wstring plain;
    for (const wchar_t *c = text; *c && *c != L'\t'; ++c)
        if (*c != L'&')
            plain += *c;
    return plain;
}

// The menu at PATH, or the item there when `item` is given.
HMENU FindMenu(const std::wstring &path, int *item)
{
    HMENU menu = GetMenu(MainWindow);
    size_t start = 0;
    while (menu != nullptr && start < path.size()) {
        const size_t end = path.find(L'/', start);
        const std::wstring name = path.substr(start, end == std::wstring::npos ? end : end - start);
        const int count = GetMenuItemCount(menu);
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i)
            if (ItemText(menu, i) == name)
                found = i;
        if (found < 0)
            return nullptr;
        if (end == std::wstring::npos && item != nullptr) {
            *item = found;
            return menu;
        }
        menu = GetSubMenu(menu, found);
        start = end == std::wstring::npos ? path.size() : end + 1;
    }
    return menu;
}

Reply ListMenu(const std::wstring &path)
{
    const HMENU menu = FindMenu(path, nullptr);
    if (menu == nullptr)
        return NotDone("no such menu\n");
    std::string reply;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
        if (!GetMenuItemInfoW(menu, i, TRUE, &info) || (info.fType & MFT_SEPARATOR))
            continue;
        reply += Utf8FromWide(ItemText(menu, i)) + "\t" +
                 (info.hSubMenu ? std::string("menu") : std::to_string(info.wID)) + "\t" +
                 ((info.fState & MFS_GRAYED) ? "grayed" : "enabled") + "\n";
    }
    return Done(reply);
}

Reply Invoke(const std::wstring &path)
{
    int item = -1;
    const HMENU menu = FindMenu(path, &item);
    if (menu == nullptr || item < 0)
        return NotDone("no such item\n");
    const UINT id = GetMenuItemID(menu, item);
    if (id == static_cast<UINT>(-1))
        return NotDone("a menu, not an item\n");
    if (!PostMessageW(MainWindow, WM_COMMAND, id, 0))
        return NotDone("cannot post the command\n");
    // Behind it a mark, by which "taken" tells when the editor's thread has taken the command
    // and what it posted itself while it handled it.
    if (!PostMessageW(MainWindow, MarkMessage, 1, ++MarksPosted))
        return NotDone("the command posted, but not the mark behind it (error " + std::to_string(GetLastError()) + ")\n");
    return Done("posted " + std::to_string(id) + " " + std::to_string(MarksPosted) + "\n");
}

struct ListSearch {
    std::wstring title;
    HWND window = nullptr;
    std::vector<HWND> lists;
};

BOOL CALLBACK FindTitled(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<ListSearch *>(data);
    if (WindowTitle(window) != search->title)
        return TRUE;
    search->window = window;
    return FALSE;
}

BOOL CALLBACK FindLists(HWND child, LPARAM data)
{
    wchar_t class_name[64] = L"";
    GetClassNameW(child, class_name, 64);
    if (wcscmp(class_name, L"ListBox") == 0)
        reinterpret_cast<ListSearch *>(data)->lists.push_back(child);
    return TRUE;
}

// The editor's window titled `title` and its list boxes; `error` says what is missing.
ListSearch FindWindowAndLists(const std::wstring &title, std::string &error)
{
    ListSearch search;
    search.title = title;
    EnumThreadWindows(GetCurrentThreadId(), FindTitled, reinterpret_cast<LPARAM>(&search));
    if (search.window == nullptr) {
        error = "no such window\n";
        return search;
    }
    EnumChildWindows(search.window, FindLists, reinterpret_cast<LPARAM>(&search));
    if (search.lists.empty())
        error = "no list\n";
    return search;
}

// The rows of the list boxes in the window titled `title`: the first list box, and beside it,
// as further columns, every later one with as many rows (a list of commands beside their keys).
// The first list's selected row is marked "* ".
Reply ListRows(const std::wstring &title)
{
    std::string error;
    const ListSearch search = FindWindowAndLists(title, error);
    if (!error.empty())
        return NotDone(error);

    const auto rows = [](HWND list) {
        return static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    };
    std::vector<HWND> columns;
    for (HWND list : search.lists)
        if (rows(list) == rows(search.lists[0]))
            columns.push_back(list);
    const int selected = static_cast<int>(SendMessageW(columns[0], LB_GETCURSEL, 0, 0));
    std::string reply;
    for (int i = 0; i < rows(columns[0]); ++i) {
        reply += i == selected ? "* " : "  ";
        for (size_t column = 0; column < columns.size(); ++column) {
            wchar_t text[512] = L"";
            if (SendMessageW(columns[column], LB_GETTEXTLEN, i, 0) < 512)
                SendMessageW(columns[column], LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            reply += (column ? "\t" : "") + Utf8FromWide(text);
        }
        reply += "\n";
    }
    return Done(reply);
}

// Selects the row `row` in the lists of the window titled `title` and tells the window, as a
// click on the row would.
Reply SelectRow(const std::wstring &title, const std::wstring &row)
{
    std::string error;
    const ListSearch search = FindWindowAndLists(title, error);
    if (!error.empty())
        return NotDone(error);
    const HWND list = search.lists[0];
    const LRESULT index = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(row.c_str()));
    if (index == LB_ERR)
        return NotDone("no such row\n");
    SendMessageW(list, LB_SETCURSEL, index, 0);
    SendMessageW(search.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    // The row in the middle, the lists beside it on the same rows, as scrolling shows them.
    const LRESULT top = std::max<LRESULT>(0, index - 12);
    for (HWND column : search.lists)
        if (SendMessageW(column, LB_GETCOUNT, 0, 0) == SendMessageW(list, LB_GETCOUNT, 0, 0))
            SendMessageW(column, LB_SETTOPINDEX, top, 0);
    return Done("selected " + std::to_string(index) + "\n");
}

// A rectangle of the window's client area, on the screen, as a reply line.
std::string ScreenRect(HWND window, RECT rect)
{
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&rect), 2);
    return RectText(rect) + "\n";
}

// The row `text` of the window's list to choose from, as a user sees it: scrolled into view.
Reply ChoiceRect(const std::wstring &title, const std::wstring &text)
{
    std::string error;
    const ListSearch search = FindWindowAndLists(title, error);
    if (!error.empty())
        return NotDone(error);
    const LRESULT rows = SendMessageW(search.lists[0], LB_GETCOUNT, 0, 0);
    for (HWND list : search.lists) {
        if (SendMessageW(list, LB_GETCOUNT, 0, 0) == rows)
            continue;
        const LRESULT index = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text.c_str()));
        if (index == LB_ERR)
            continue;
        SendMessageW(list, LB_SETTOPINDEX, index, 0);
        RECT rect;
        if (SendMessageW(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rect)) == LB_ERR)
            return NotDone("no such row\n");
        return Done(ScreenRect(list, rect));
    }
    return NotDone("no such row\n");
}

BOOL CALLBACK FindTextBoxes(HWND child, LPARAM data)
{
    wchar_t class_name[16] = L"";
    GetClassNameW(child, class_name, 16);
    if (_wcsicmp(class_name, L"Edit") == 0 && (GetWindowLongW(child, GWL_STYLE) & ES_MULTILINE))
        reinterpret_cast<std::vector<HWND> *>(data)->push_back(child);
    return TRUE;
}

Reply TextBoxes(const std::wstring &title)
{
    std::string error;
    const ListSearch search = FindWindowAndLists(title, error);
    if (search.window == nullptr)
        return NotDone(error);
    std::vector<HWND> boxes;
    EnumChildWindows(search.window, FindTextBoxes, reinterpret_cast<LPARAM>(&boxes));
    std::string reply;
    for (HWND box : boxes) {
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
        text.resize(SendMessageW(box, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
        std::string line;
        for (char c : Utf8FromWide(text))
            line += c == '\r' ? std::string() : c == '\n' ? std::string("\\n") : std::string(1, c);
        RECT rect;
        GetWindowRect(box, &rect);
        reply += RectText(rect) + "\t" + line + "\n";
    }
    return reply.empty() ? NotDone("no text box\n") : Done(reply);
}

Reply MenuBarItemRect(const std::wstring &name)
{
    const HMENU bar = GetMenu(MainWindow);
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        RECT rect;
        if (ItemText(bar, i) == name && GetMenuItemRect(MainWindow, bar, i, &rect))
            return Done(RectText(rect) + "\n");
    }
    return NotDone("no such item\n");
}

BOOL CALLBACK FindMenuWindow(HWND window, LPARAM found)
{
    wchar_t class_name[16] = L"";
    GetClassNameW(window, class_name, 16);
    if (wcscmp(class_name, L"#32768") != 0 || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND *>(found) = window;
    return FALSE;
}

// The shortcut menu open now, found by its window: the editor may open it without telling
// its windows (no WM_INITMENUPOPUP).
Reply PopupItems()
{
    HWND window = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindMenuWindow, reinterpret_cast<LPARAM>(&window));
    const HMENU menu =
        window ? reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0)) : nullptr;
    if (menu == nullptr)
        return NotDone("no shortcut menu\n");
    std::string reply;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        RECT rect{};
        GetMenuItemRect(nullptr, menu, i, &rect);
        reply += Utf8FromWide(ItemText(menu, i)) + "\t" + RectText(rect) + "\n";
    }
    return Done(reply);
}

// A WM_DROPFILES as Explorer posts it: a DROPFILES block in global memory, which the receiver
// frees with DragFinish.
Reply Drop(const std::wstring &title, int x, int y, const std::wstring &path)
{
    std::string error;
    const ListSearch search = FindWindowAndLists(title, error);
    if (search.window == nullptr)
        return NotDone(error);
    const size_t size = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto *drop = memory ? static_cast<DROPFILES *>(GlobalLock(memory)) : nullptr;
    if (drop == nullptr) {
        if (memory)
            GlobalFree(memory);
        return NotDone("no memory for the drop\n");
    }
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = {x, y};
    drop->fNC = FALSE;
    drop->fWide = TRUE;
    memcpy(drop + 1, path.c_str(), path.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    if (!PostMessageW(search.window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0)) {
        const DWORD error = GetLastError();
        GlobalFree(memory); // not posted: nobody else frees it
        return NotDone("cannot post WM_DROPFILES (error " + std::to_string(error) + ")\n");
    }
    return Done("dropped\n");
}

Reply Status()
{
    std::string why;
    if (SentHookHandle == nullptr)
        why += " no hook for sent messages;";
    if (PostedHookHandle == nullptr)
        why += " no hook for posted messages;";
    if (RulesKept && ActivationHookHandle == nullptr)
        why += " no hook for activations, by which the editor keeps the foreground's rules;";
    if (LostLines > 0)
        why += " " + std::to_string(LostLines) + " lines lost;";
    if (LostMarks > 0)
        why += " " + std::to_string(LostMarks) + " marks lost;";
    FILE *file = _wfopen(ProbeFile(ProbeLogName).c_str(), L"ab");
    if (file == nullptr || fclose(file) != 0)
        why += " events.txt cannot be written;";
    return why.empty() ? Done("watching\n") : NotDone("not watching:" + why + "\n");
}

// The modules loaded in the editor's process, by their full paths.
Reply Modules()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return NotDone("cannot list the process's modules\n");
    std::string reply;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
        reply += Utf8FromWide(entry.szExePath) + "\n";
    CloseHandle(snapshot);
    return Done(reply);
}

// The foreground's rules, for the editor's own calls and activations (the Windows way).

UINT PutBackMessage;
bool EditorForeground;   // the editor's process has the foreground (WM_ACTIVATEAPP said so last)
HWND ForegroundElsewhere; // the window that took it, as WM_ACTIVATEAPP told the editor it lost it
std::string LastRuleLine;

std::string WindowName(HWND window)
{
    if (window == nullptr)
        return "none";
    wchar_t class_name[64] = L"";
    GetClassNameW(window, class_name, 64);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return "\"" + Utf8FromWide(WindowTitle(window)) + "\" (" + Utf8FromWide(class_name) + ", process " +
           std::to_string(process) + ")";
}

// foreground.txt, in the Windows way: a line for each grant and refusal of the editor's own
// SetForegroundWindow, SetActiveWindow, BringWindowToTop, LockSetForegroundWindow and
// AllowSetForegroundWindow (routed through the rules, foreground_rules.h). And a line for each
// activation of its windows while another process has the foreground.
// A line of foreground.txt; one just like the line before is not written again.
void RuleSaid(const std::string &line)
{
    if (line == LastRuleLine)
        return;
    LastRuleLine = line;
    if (!Append(ProbeForegroundLogName, line))
        ++LostLines;
}

ForegroundRule EditorDecided(const char *call, HWND window, ForegroundScene scene)
{
    ForegroundShared *shared = ForegroundState();
    ForegroundShared none{};
    ForegroundAsker asker{GetCurrentProcessId()};
    asker.debugged = IsDebuggerPresent() != 0;
    const ForegroundRule rule = ForegroundDecided(shared ? *shared : none, scene, asker);
    RuleSaid(std::string(Grants(rule) ? "granted " : "refused ") + call + " of " + WindowName(window) + ": " +
             RuleName(rule));
    return rule;
}

void GrantPassed(HWND window)
{
    if (ForegroundShared *shared = ForegroundState())
        shared->granted = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window));
}

BOOL(WINAPI *RealSetForegroundWindow)(HWND);
HWND(WINAPI *RealSetActiveWindow)(HWND);
BOOL(WINAPI *RealBringWindowToTop)(HWND);
BOOL(WINAPI *RealLockSetForegroundWindow)(UINT);
BOOL(WINAPI *RealAllowSetForegroundWindow)(DWORD);

BOOL WINAPI RoutedSetForegroundWindow(HWND window)
{
    if (!Grants(EditorDecided("the editor's SetForegroundWindow", window, ForegroundSceneNow())))
        return FALSE;
    GrantPassed(window);
    return RealSetForegroundWindow(window);
}

HWND WINAPI RoutedSetActiveWindow(HWND window)
{
    if (!Grants(EditorDecided("the editor's SetActiveWindow", window, ForegroundSceneNow())))
        return nullptr;
    GrantPassed(window);
    return RealSetActiveWindow(window);
}

BOOL WINAPI RoutedBringWindowToTop(HWND window)
{
    if (!Grants(EditorDecided("the editor's BringWindowToTop", window, ForegroundSceneNow())))
        return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    GrantPassed(window);
    return RealBringWindowToTop(window);
}

BOOL WINAPI RoutedLockSetForegroundWindow(UINT lock)
{
    ForegroundShared *shared = ForegroundState();
    if (shared == nullptr ||
        (lock == LSFW_LOCK && !Grants(EditorDecided("the editor's LockSetForegroundWindow", GetForegroundWindow(),
                                                    ForegroundSceneNow()))))
        return FALSE;
    shared->locked_by = lock == LSFW_LOCK ? GetCurrentProcessId() : 0;
    return TRUE;
}

BOOL WINAPI RoutedAllowSetForegroundWindow(DWORD process)
{
    ForegroundShared *shared = ForegroundState();
    if (shared == nullptr ||
        !Grants(EditorDecided("the editor's AllowSetForegroundWindow", GetForegroundWindow(), ForegroundSceneNow())))
        return FALSE;
    ForegroundRightGiven(*shared, process, ForegroundRule::Allowed);
    return TRUE;
}

struct Route {
    const char *name;
    void **real;
    void *routed;
};

// The editor's own modules (those of its folder: aviutl.exe, 拡張編集, the plug-ins) call these
// through their import tables, which are pointed here.
void RoutedImports(HMODULE module, const Route *routes, size_t count)
{
    auto *base = reinterpret_cast<BYTE *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return;
    for (auto *import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); import->Name;
         ++import) {
        if (_stricmp(reinterpret_cast<const char *>(base + import->Name), "user32.dll") != 0)
            continue;
        for (auto *thunk = reinterpret_cast<IMAGE_THUNK_DATA *>(base + import->FirstThunk); thunk->u1.Function; ++thunk)
            for (size_t at = 0; at < count; ++at)
                if (thunk->u1.Function == reinterpret_cast<DWORD_PTR>(*routes[at].real)) {
                    DWORD old = 0;
                    if (VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, PAGE_READWRITE, &old)) {
                        thunk->u1.Function = reinterpret_cast<DWORD_PTR>(routes[at].routed);
                        VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, old, &old);
                    }
                }
    }
}

void RouteEditorsCalls()
{
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const Route routes[] = {
        {"SetForegroundWindow", reinterpret_cast<void **>(&RealSetForegroundWindow),
         reinterpret_cast<void *>(RoutedSetForegroundWindow)},
        {"SetActiveWindow", reinterpret_cast<void **>(&RealSetActiveWindow), reinterpret_cast<void *>(RoutedSetActiveWindow)},
        {"BringWindowToTop", reinterpret_cast<void **>(&RealBringWindowToTop),
         reinterpret_cast<void *>(RoutedBringWindowToTop)},
        {"LockSetForegroundWindow", reinterpret_cast<void **>(&RealLockSetForegroundWindow),
         reinterpret_cast<void *>(RoutedLockSetForegroundWindow)},
        {"AllowSetForegroundWindow", reinterpret_cast<void **>(&RealAllowSetForegroundWindow),
         reinterpret_cast<void *>(RoutedAllowSetForegroundWindow)},
    };
    for (const Route &route : routes)
        *route.real = reinterpret_cast<void *>(GetProcAddress(user32, route.name));
    wchar_t exe[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder = exe;
    folder.resize(folder.find_last_of(L'\\') + 1);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
        if (_wcsnicmp(entry.szExePath, folder.c_str(), folder.size()) == 0)
            RoutedImports(entry.hModule, routes, sizeof routes / sizeof routes[0]);
    CloseHandle(snapshot);
}

// The entry of the module's import table for user32's FUNCTION, found by its name, or null.
void **ImportEntry(HMODULE module, const char *function)
{
    auto *base = reinterpret_cast<BYTE *>(module);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return nullptr;
    for (auto *import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); import->Name;
         ++import) {
        if (_stricmp(reinterpret_cast<const char *>(base + import->Name), "user32.dll") != 0 ||
            import->OriginalFirstThunk == 0)
            continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + import->OriginalFirstThunk);
        auto *entries = reinterpret_cast<IMAGE_THUNK_DATA *>(base + import->FirstThunk);
        for (size_t at = 0; names[at].u1.AddressOfData; ++at)
            if (!IMAGE_SNAP_BY_ORDINAL(names[at].u1.Ordinal) &&
                strcmp(reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names[at].u1.AddressOfData)->Name,
                       function) == 0)
                return reinterpret_cast<void **>(&entries[at].u1.Function);
    }
    return nullptr;
}

// The editor's own SetForegroundWindow of its main window, as aviutl.exe calls it: through its
// import table, which the Windows way points at the rules.
Reply OwnForeground()
{
    void **entry = ImportEntry(GetModuleHandleW(nullptr), "SetForegroundWindow");
    if (entry == nullptr)
        return NotDone("aviutl.exe does not import SetForegroundWindow\n");
    const auto call = reinterpret_cast<BOOL(WINAPI *)(HWND)>(*entry);
    return Done("returned " + std::to_string(call(MainWindow)) + "\n");
}

// Every activation of the editor's windows, also the system's (a dialog shown, a window
// destroyed and the next one activated): while another process has the foreground, only as the
// rules grant it. A refused one is undone as Windows never did it: the window stays behind, and
// the foreground goes back to the window that has it (Wine has given it to the editor already).
LRESULT CALLBACK ActivationHook(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == HCBT_ACTIVATE && wparam != 0 && RulesKept && !EditorForeground) {
        const HWND window = reinterpret_cast<HWND>(wparam);
        ForegroundShared *shared = ForegroundState();
        // A grant gives the foreground to the thread of the window granted, which activates the
        // window it chooses: a modal dialog over the window asked for, its owner disabled. So the
        // grant holds for every window of that thread until the editor has the foreground.
        const HWND granted = shared != nullptr ? reinterpret_cast<HWND>(static_cast<UINT_PTR>(shared->granted)) : nullptr;
        if (granted != nullptr && GetWindowThreadProcessId(granted, nullptr) == GetWindowThreadProcessId(window, nullptr)) {
            // granted to whoever asked for it, as said there
        } else {
            // The foreground as it was: the window that took it from the editor.
            ForegroundScene scene;
            if (IsWindow(ForegroundElsewhere) && IsWindowVisible(ForegroundElsewhere) &&
                ForegroundElsewhere != GetDesktopWindow())
                GetWindowThreadProcessId(ForegroundElsewhere, &scene.foreground);
            scene.menu_open = MenuOpenNow();
            if (!Grants(EditorDecided("the activation of its window (the system's, as it shows or activates it)",
                                      window, scene))) {
                RuleSaid("  " + WindowName(window) + " stays behind; the foreground stays with " +
                         WindowName(ForegroundElsewhere));
                PostThreadMessageW(GetCurrentThreadId(), PutBackMessage, 0, 0);
                return 1;
            }
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// The editor's windows as the sent messages tell them: its process's foreground, the window
// activated last and the focus.
void ActivationSeen(const CWPSTRUCT &message)
{
    ForegroundShared *shared = ForegroundState();
    if (message.message == WM_ACTIVATEAPP) {
        EditorForeground = message.wParam != 0;
        // A grant to a window of the editor's is spent once the editor has had the foreground.
        if (shared != nullptr && shared->granted != 0 &&
            GetWindowThreadProcessId(reinterpret_cast<HWND>(static_cast<UINT_PTR>(shared->granted)), nullptr) ==
                GetCurrentThreadId())
            shared->granted = 0;
        if (!EditorForeground) {
            const HWND foreground = GetForegroundWindow();
            DWORD process = 0;
            GetWindowThreadProcessId(foreground, &process);
            if (process != GetCurrentProcessId())
                ForegroundElsewhere = foreground;
        }
    } else if (message.message == WM_ACTIVATE && LOWORD(message.wParam) != WA_INACTIVE && shared != nullptr) {
        shared->editor_active = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(message.hwnd));
    } else if (message.message == WM_SETFOCUS && shared != nullptr) {
        shared->editor_focus = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(message.hwnd));
    }
}

struct Request {
    const char *verb;
    const char *argument; // as a request writes it: "" for none, "A\tB" for words A and B
    const char *what;
    Reply (*answer)(const std::vector<std::wstring> &words);
};

// The words of a request's argument, split at its tabs: an empty one is one empty word.
std::vector<std::wstring> Words(const std::wstring &argument)
{
    std::vector<std::wstring> words;
    size_t start = 0;
    for (size_t tab; (tab = argument.find(L'\t', start)) != std::wstring::npos; start = tab + 1)
        words.push_back(argument.substr(start, tab - start));
    words.push_back(argument.substr(start));
    return words;
}

size_t WordCount(const char *argument)
{
    if (*argument == '\0')
        return 0;
    size_t count = 1;
    for (const char *c = argument; *c; ++c)
        count += *c == '\t';
    return count;
}

Reply WorkAreas()
{
    const std::string areas = WorkAreasText();
    return areas.empty() ? NotDone("the work area cannot be asked (error " + std::to_string(GetLastError()) + ")\n")
                         : Done(areas + "\n");
}

// The error mode: a crash leaves Windows Error Reporting's dump only without SEM_NOGPFAULTERRORBOX.
Reply ErrorMode()
{
    char hex[16];
    snprintf(hex, sizeof hex, "%x\n", GetErrorMode());
    return Done(hex);
}

// A request is one line, UTF-8: a verb of this table, a space, and its words, separated by tabs.
// Menu paths have "/" between the levels.
const Request Requests[] = {
    {"ping", "", "\"ready\"", [](const std::vector<std::wstring> &) { return Done("ready\n"); }},
    {"status", "",
     "\"watching\" when both hooks are in place and every line so far reached events.txt and filter.txt, "
     "which can be written to; otherwise not done, saying why",
     [](const std::vector<std::wstring> &) { return Status(); }},
    {"codepage", "", "the process's ANSI code page, as GetACP gives it",
     [](const std::vector<std::wstring> &) { return Done(std::to_string(GetACP()) + "\n"); }},
    {"workarea", "", "the work area as the editor's process has it, from SystemParametersInfo and from its "
     "primary monitor's rcWork: \"LEFT TOP RIGHT BOTTOM\tLEFT TOP RIGHT BOTTOM\"",
     [](const std::vector<std::wstring> &) { return WorkAreas(); }},
    {"errormode", "", "the process's error mode, as GetErrorMode gives it, in hexadecimal",
     [](const std::vector<std::wstring> &) { return ErrorMode(); }},
    {"foreground", "",
     "calls the editor's own SetForegroundWindow of its main window through aviutl.exe's import table (in the "
     "Windows way routed through the foreground's rules): \"returned RESULT\"",
     [](const std::vector<std::wstring> &) { return OwnForeground(); }},
    {"raise", "",
     "raises the main window with SetWindowPos, without SWP_NOACTIVATE: the system activates it (in the Windows "
     "way only as the foreground's rules grant it): \"raised\"",
     [](const std::vector<std::wstring> &) {
         return SetWindowPos(MainWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE)
                    ? Done("raised\n")
                    : NotDone("SetWindowPos failed (error " + std::to_string(GetLastError()) + ")\n");
     }},
    {"focus", "HANDLE",
     "the keyboard focus put on the editor's window HANDLE (a number), where the editor had it: \"focused\"",
     [](const std::vector<std::wstring> &words) {
         const HWND window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(wcstoul(words[0].c_str(), nullptr, 10)));
         if (!IsWindow(window) || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())
             return NotDone("no window of the editor's thread\n");
         SetFocus(window);
         return GetFocus() == window ? Done("focused\n") : NotDone("the focus is elsewhere\n");
     }},
    {"modules", "", "the modules loaded in the editor's process, one full path a line",
     [](const std::vector<std::wstring> &) { return Modules(); }},
    {"menu", "PATH", "the items of the menu at PATH (empty: the menu bar): \"TEXT\\tID\\tSTATE\"",
     [](const std::vector<std::wstring> &words) { return ListMenu(words[0]); }},
    {"taken", "MARK",
     "done once invoke's mark MARK, posted behind the command, has been taken twice by the editor's "
     "thread: once, by which the command was taken, and again behind what that thread posted "
     "meanwhile. A command that opens a modal dialog is still being handled then: its mark is "
     "taken by the dialog's own message loop, the dialog up",
     [](const std::vector<std::wstring> &words) {
         return _wtol(words[0].c_str()) <= MarkTaken ? Done("taken\n") : NotDone("not taken yet\n");
     }},
    {"invoke", "PATH",
     "posts the main window the command of the menu item at PATH, and a mark behind it: "
     "\"posted ID MARK\"",
     [](const std::vector<std::wstring> &words) { return Invoke(words[0]); }},
    {"rows", "TITLE",
     "the rows of the lists in the editor's window titled TITLE, \"CELL\\tCELL...\"",
     [](const std::vector<std::wstring> &words) { return ListRows(words[0]); }},
    {"select", "TITLE\tROW",
     "selects the row whose first cell is ROW there, as a click on it does",
     [](const std::vector<std::wstring> &words) { return SelectRow(words[0], words[1]); }},
    {"choice", "TITLE\tTEXT",
     "where the row TEXT of the list to choose from (the list box that is no column beside the "
     "first) in the window titled TITLE is on the screen, scrolled into view: "
     "\"LEFT TOP RIGHT BOTTOM\"",
     [](const std::vector<std::wstring> &words) { return ChoiceRect(words[0], words[1]); }},
    {"textboxes", "TITLE",
     "the text boxes (multi-line edit controls) of the window titled TITLE, one a line: "
     "\"LEFT TOP RIGHT BOTTOM\\tTEXT\", the text's line ends as \"\\n\"",
     [](const std::vector<std::wstring> &words) { return TextBoxes(words[0]); }},
    {"itemrect", "ITEM", "where the menu bar's item ITEM is on the screen: \"LEFT TOP RIGHT BOTTOM\"",
     [](const std::vector<std::wstring> &words) { return MenuBarItemRect(words[0]); }},
    {"popup", "", "the items of the shortcut menu open now: \"TEXT\\tLEFT TOP RIGHT BOTTOM\"",
     [](const std::vector<std::wstring> &) { return PopupItems(); }},
    {"drop", "TITLE\tX Y\tPATH",
     "drops the file PATH on the editor's window titled TITLE, at X, Y of its client area, as "
     "Explorer does",
     [](const std::vector<std::wstring> &words) {
         int x = 0, y = 0;
         if (swscanf(words[1].c_str(), L"%d %d", &x, &y) != 2)
             return NotDone("drop: the point is not \"X Y\"\n");
         return Drop(words[0], x, y, words[2]);
     }},
};

// The request's answer; not done, naming what it did not know, for a request of no verb here
// or with another number of words than its verb takes.
Reply Answer(const std::string &request)
{
    const size_t space = request.find(' ');
    const std::string verb = request.substr(0, space);
    // No space, no words; after the space at least one, which may be empty ("menu ": the menu bar).
    const std::vector<std::wstring> words =
        space == std::string::npos ? std::vector<std::wstring>{} : Words(WideFromUtf8(request.substr(space + 1)));
    std::string verbs;
    for (const Request &known : Requests) {
        verbs += std::string("\n  ") + known.verb + (*known.argument ? std::string(" ") + known.argument : "") +
                 ": " + known.what;
        if (verb != known.verb)
            continue;
        if (words.size() != WordCount(known.argument))
            return NotDone(verb + " takes " + std::to_string(WordCount(known.argument)) +
                           " words (" + known.argument + "), not " +
                           std::to_string(words.size()) + "\n");
        return known.answer(words);
    }
    return NotDone("no request \"" + verb + "\"; the probe's requests:" + verbs + "\n");
}

// reply.txt: the answer to the request in request.txt, made when the test program sends the main
// window the registered message "PokoranEditorProbeRequest". It is a status line, "done" or "not
// done" (what was asked for is not there, or the request is not known), then the answer.
// Answers the request of number `number`; one of another (a message that came after its asker
// stopped waiting for it) is not done twice.
void AnswerRequest(WPARAM number)
{
    std::string request; // read whole: a drop's path may be long
    if (FILE *file = _wfopen(ProbeFile(ProbeRequestName).c_str(), L"rb")) {
        char buffer[4096];
        for (size_t length; (length = fread(buffer, 1, sizeof buffer, file)) > 0;)
            request.append(buffer, length);
        fclose(file);
        request = WithoutLineEnd(request);
    }
    const size_t tab = request.find('\t');
    if (tab == std::string::npos || request.substr(0, tab) != std::to_string(number))
        return;
    const Reply reply = Answer(request.substr(tab + 1));
    const std::string text = std::to_string(number) + "\n" + (reply.done ? ProbeDone : ProbeNotDone) + reply.text;
    if (FILE *file = _wfopen(ProbeFile(ProbeReplyName).c_str(), L"wb")) {
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
}

// events.txt: one line for each WM_COMMAND that reaches the playback window, as ArrivalLine
// (interaction.h) writes it: "sent WPARAM LPARAM same-thread|other-thread" or "posted WPARAM
// LPARAM".
void NoteCommand(Did did, HWND window, WPARAM wparam, LPARAM lparam, Receipt received)
{
    if (IsPlaybackWindow(window) && !Append(ProbeLogName, ArrivalLine(did, wparam, lparam, received)))
        ++LostLines;
}

// One of the module's filter windows: of class AviUtl, without a menu, with its title.
bool IsFilterWindow(HWND window)
{
    wchar_t class_name[64] = L"";
    GetClassNameW(window, class_name, 64);
    return wcscmp(class_name, L"AviUtl") == 0 && GetMenu(window) == nullptr && IsFilterTitle(WindowTitle(window));
}

// filter.txt: one line for each showing and hiding of one of the module's filter windows,
// "shown TITLE" or "hidden TITLE".
void NoteFilter(const char *what, HWND window)
{
    if (IsFilterWindow(window) && !Append(ProbeFilterLogName, what + (" " + Utf8FromWide(WindowTitle(window)))))
        ++LostLines;
}

LRESULT CALLBACK SentHook(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == HC_ACTION) {
        const auto *message = reinterpret_cast<const CWPSTRUCT *>(lparam);
        if (message->message == WM_COMMAND) {
            const DWORD sender = InSendMessageEx(nullptr);
            NoteCommand(Did::Sent, message->hwnd, message->wParam, message->lParam,
                        sender == ISMEX_NOSEND ? Receipt::SameThread : Receipt::OtherThread);
        } else if (message->message == WM_WINDOWPOSCHANGED) {
            const auto *position = reinterpret_cast<const WINDOWPOS *>(message->lParam);
            if (position->flags & SWP_SHOWWINDOW)
                NoteFilter("shown", message->hwnd);
            else if (position->flags & SWP_HIDEWINDOW)
                NoteFilter("hidden", message->hwnd);
        } else if (message->message == WM_ACTIVATEAPP || message->message == WM_ACTIVATE ||
                   message->message == WM_SETFOCUS) {
            ActivationSeen(*message);
        } else if (RequestMessage != 0 && message->message == RequestMessage) {
            MainWindow = message->hwnd;
            AnswerRequest(message->wParam);
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK PostedHook(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == HC_ACTION && wparam == PM_REMOVE) {
        const auto *message = reinterpret_cast<const MSG *>(lparam);
        if (MarkMessage != 0 && message->message == MarkMessage) {
            // Its first round: once more, behind what came meanwhile (a mark that cannot be is
            // lost, and the probe says so: it is not watching all there is).
            if (message->wParam != 1)
                MarkTaken = std::max(MarkTaken, message->lParam);
            else if (!PostMessageW(message->hwnd, MarkMessage, 2, message->lParam))
                ++LostMarks;
        }
        if (PutBackMessage != 0 && message->message == PutBackMessage && message->hwnd == nullptr &&
            IsWindow(ForegroundElsewhere) && RealSetForegroundWindow != nullptr)
            RealSetForegroundWindow(ForegroundElsewhere);
        if (message->message == WM_COMMAND)
            NoteCommand(Did::Posted, message->hwnd, message->wParam, message->lParam,
                        Receipt::NotSeen);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

} // namespace

// The test program's hook: on its first call in the editor's thread the probe settles in there.
extern "C" __declspec(dllexport) LRESULT CALLBACK ProbeEntryHook(int code, WPARAM wparam,
                                                                 LPARAM lparam)
{
    static bool settled = false;
    if (!settled) {
        settled = true;
        HMODULE pinned;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&ProbeEntryHook), &pinned);
        RequestMessage = RegisterWindowMessageW(ProbeRequestMessageName);
        MarkMessage = RegisterWindowMessageW(ProbeMarkMessageName);
        SentHookHandle = SetWindowsHookExW(WH_CALLWNDPROC, SentHook, Self, GetCurrentThreadId());
        PostedHookHandle = SetWindowsHookExW(WH_GETMESSAGE, PostedHook, Self, GetCurrentThreadId());
        // In the Windows way the editor keeps the foreground's rules too.
        const HWND foreground = GetForegroundWindow();
        DWORD process = 0;
        GetWindowThreadProcessId(foreground, &process);
        EditorForeground = process == GetCurrentProcessId();
        ForegroundElsewhere = EditorForeground ? nullptr : foreground;
        RulesKept = ForegroundRulesInForce() && ForegroundState() != nullptr;
        if (RulesKept) {
            PutBackMessage = RegisterWindowMessageW(L"PokoranEditorProbeForegroundBack");
            RouteEditorsCalls();
            ActivationHookHandle = SetWindowsHookExW(WH_CBT, ActivationHook, Self, GetCurrentThreadId());
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        Self = instance;
    return TRUE;
}
