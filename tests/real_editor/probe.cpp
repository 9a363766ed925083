// editor-probe.dll: the tests' eyes inside the editor. The driver loads it into the editor's
// user-interface thread with a window hook; the probe then hooks that thread itself, pins itself
// in the process and stays for as long as the editor runs, so that the driver may come and go.
//
// It writes, in the folder named by POKORAN_PROBE_DIR (in the editor's environment):
//   events.txt  one line for each WM_COMMAND that reaches the playback window, as ArrivalLine
//               (interaction.h) writes it: "sent WPARAM LPARAM same-thread|other-thread" or
//               "posted WPARAM LPARAM"
//   reply.txt   the answer to the request in request.txt, made when the driver sends the main
//               window the registered message "PokoranEditorProbe"
// A request is one line, UTF-8: a verb of the table at the end (its usage is the answer to any
// other), a space, and its argument; menu paths have "/" between the levels.
#include <windows.h>
#include <shlobj.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor.h"
#include "interaction.h"
#include "probe_protocol.h"
#include "text.h"

namespace {

HMODULE Self;
UINT ProbeMessage;
HWND MainWindow;
HHOOK SentHookHandle, PostedHookHandle;
int LostLines; // lines that could not be written to events.txt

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

bool IsPlaybackWindow(HWND window)
{
    wchar_t class_name[64] = L"";
    GetClassNameW(window, class_name, 64);
    return GetParent(window) == nullptr && wcscmp(class_name, editor::PLAYBACK_CLASS) == 0 &&
           WindowTitle(window).rfind(editor::PLAYBACK_TITLE, 0) == 0;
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

std::string ListMenu(const std::wstring &path)
{
    const HMENU menu = FindMenu(path, nullptr);
    if (menu == nullptr)
        return "no such menu\n";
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
    return reply;
}

std::string Invoke(const std::wstring &path)
{
    int item = -1;
    const HMENU menu = FindMenu(path, &item);
    if (menu == nullptr || item < 0)
        return "no such item\n";
    const UINT id = GetMenuItemID(menu, item);
    PostMessageW(MainWindow, WM_COMMAND, id, 0);
    return "posted " + std::to_string(id) + "\n";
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
std::string ListRows(const std::wstring &title)
{
    std::string error;
    const ListSearch search = FindWindowAndLists(title, error);
    if (!error.empty())
        return error;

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
    return reply;
}

// Selects the row `row` in the lists of the window titled `title` and tells the window, as a
// click on the row would.
std::string SelectRow(const std::wstring &title, const std::wstring &row)
{
    std::string error;
    const ListSearch search = FindWindowAndLists(title, error);
    if (!error.empty())
        return error;
    const HWND list = search.lists[0];
    const LRESULT index = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(row.c_str()));
    if (index == LB_ERR)
        return "no such row\n";
    SendMessageW(list, LB_SETCURSEL, index, 0);
    SendMessageW(search.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    // The row in the middle, the lists beside it on the same rows, as scrolling shows them.
    const LRESULT top = std::max<LRESULT>(0, index - 12);
    for (HWND column : search.lists)
        if (SendMessageW(column, LB_GETCOUNT, 0, 0) == SendMessageW(list, LB_GETCOUNT, 0, 0))
            SendMessageW(column, LB_SETTOPINDEX, top, 0);
    return "selected " + std::to_string(index) + "\n";
}

// A rectangle as the replies give it: "LEFT TOP RIGHT BOTTOM".
std::string RectText(const RECT &rect)
{
    return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
           std::to_string(rect.right) + " " + std::to_string(rect.bottom);
}

// A rectangle of the window's client area, on the screen, as a reply line.
std::string ScreenRect(HWND window, RECT rect)
{
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&rect), 2);
    return RectText(rect) + "\n";
}

// The row `text` of the window's list to choose from, as a user sees it: scrolled into view.
std::string ChoiceRect(const std::wstring &title, const std::wstring &text)
{
    std::string error;
    const ListSearch search = FindWindowAndLists(title, error);
    if (!error.empty())
        return error;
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
            return "no such row\n";
        return ScreenRect(list, rect);
    }
    return "no such row\n";
}

BOOL CALLBACK FindTextBoxes(HWND child, LPARAM data)
{
    wchar_t class_name[16] = L"";
    GetClassNameW(child, class_name, 16);
    if (_wcsicmp(class_name, L"Edit") == 0 && (GetWindowLongW(child, GWL_STYLE) & ES_MULTILINE))
        reinterpret_cast<std::vector<HWND> *>(data)->push_back(child);
    return TRUE;
}

std::string TextBoxes(const std::wstring &title)
{
    std::string error;
    const ListSearch search = FindWindowAndLists(title, error);
    if (search.window == nullptr)
        return error;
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
    return reply.empty() ? "no text box\n" : reply;
}

std::string MenuBarItemRect(const std::wstring &name)
{
    const HMENU bar = GetMenu(MainWindow);
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        RECT rect;
        if (ItemText(bar, i) == name && GetMenuItemRect(MainWindow, bar, i, &rect))
            return RectText(rect) + "\n";
    }
    return "no such item\n";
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
std::string PopupItems()
{
    HWND window = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindMenuWindow, reinterpret_cast<LPARAM>(&window));
    const HMENU menu =
        window ? reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0)) : nullptr;
    if (menu == nullptr)
        return "no shortcut menu\n";
    std::string reply;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        RECT rect{};
        GetMenuItemRect(nullptr, menu, i, &rect);
        reply += Utf8FromWide(ItemText(menu, i)) + "\t" + RectText(rect) + "\n";
    }
    return reply;
}

// A WM_DROPFILES as Explorer posts it: a DROPFILES block in global memory, which the receiver
// frees with DragFinish.
std::string Drop(const std::wstring &title, int x, int y, const std::wstring &path)
{
    std::string error;
    const ListSearch search = FindWindowAndLists(title, error);
    if (search.window == nullptr)
        return error;
    const size_t size = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto *drop = static_cast<DROPFILES *>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = {x, y};
    drop->fNC = FALSE;
    drop->fWide = TRUE;
    memcpy(drop + 1, path.c_str(), path.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    PostMessageW(search.window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    return "dropped\n";
}

std::string Status()
{
    std::string why;
    if (SentHookHandle == nullptr)
        why += " no hook for sent messages;";
    if (PostedHookHandle == nullptr)
        why += " no hook for posted messages;";
    if (LostLines > 0)
        why += " " + std::to_string(LostLines) + " lines lost;";
    FILE *file = _wfopen(ProbeFile(ProbeLogName).c_str(), L"ab");
    if (file == nullptr || fclose(file) != 0)
        why += " events.txt cannot be written;";
    return why.empty() ? "watching\n" : "not watching:" + why + "\n";
}

// "TITLE\tREST": false when there is no tab.
bool SplitAtTab(const std::wstring &argument, std::wstring &title, std::wstring &rest)
{
    const size_t tab = argument.find(L'\t');
    if (tab == std::wstring::npos)
        return false;
    title = argument.substr(0, tab);
    rest = argument.substr(tab + 1);
    return true;
}

std::string Usage();

// A request "TITLE\tTEXT", answered by `Answer`; the usage when there is no tab.
template <std::string (*Answer)(const std::wstring &title, const std::wstring &text)>
std::string Titled(const std::wstring &argument)
{
    std::wstring title, text;
    return SplitAtTab(argument, title, text) ? Answer(title, text) : Usage();
}

struct Request {
    const char *verb;
    const char *argument; // as the usage shows it
    const char *what;
    std::string (*answer)(const std::wstring &argument); // null: the usage, for a wrong argument
};

const Request Requests[] = {
    {"ping", "", "\"ready\"", [](const std::wstring &) { return std::string("ready\n"); }},
    {"status", "",
     "\"watching\" when both hooks are in place and every line so far reached events.txt, "
     "which can be written to; otherwise \"not watching: WHY\"",
     [](const std::wstring &) { return Status(); }},
    {"menu", "PATH", "the items of the menu at PATH (empty: the menu bar): \"TEXT\\tID\\tSTATE\"",
     ListMenu},
    {"invoke", "PATH", "posts the main window the command of the menu item at PATH", Invoke},
    {"rows", "TITLE",
     "the rows of the lists in the editor's window titled TITLE, \"CELL\\tCELL...\"", ListRows},
    {"select", "TITLE\\tROW",
     "selects the row whose first cell is ROW there, as a click on it does", Titled<SelectRow>},
    {"choice", "TITLE\\tTEXT",
     "where the row TEXT of the list to choose from (the list box that is no column beside the "
     "first) in the window titled TITLE is on the screen, scrolled into view: "
     "\"LEFT TOP RIGHT BOTTOM\"",
     Titled<ChoiceRect>},
    {"textboxes", "TITLE",
     "the text boxes (multi-line edit controls) of the window titled TITLE, one a line: "
     "\"LEFT TOP RIGHT BOTTOM\\tTEXT\", the text's line ends as \"\\n\"",
     TextBoxes},
    {"itemrect", "ITEM", "where the menu bar's item ITEM is on the screen: \"LEFT TOP RIGHT BOTTOM\"",
     MenuBarItemRect},
    {"popup", "", "the items of the shortcut menu open now: \"TEXT\\tLEFT TOP RIGHT BOTTOM\"",
     [](const std::wstring &) { return PopupItems(); }},
    {"drop", "TITLE\\tX Y\\tPATH",
     "drops the file PATH on the editor's window titled TITLE, at X, Y of its client area, as "
     "Explorer does",
     [](const std::wstring &argument) {
         std::wstring title, rest, point, path;
         int x = 0, y = 0;
         if (!SplitAtTab(argument, title, rest) || !SplitAtTab(rest, point, path) ||
             swscanf(point.c_str(), L"%d %d", &x, &y) != 2)
             return Usage();
         return Drop(title, x, y, path);
     }},
};

std::string Usage()
{
    std::string usage = "requests:\n";
    for (const Request &request : Requests)
        usage += std::string("  ") + request.verb + (*request.argument ? " " : "") +
                 request.argument + "\n      " + request.what + "\n";
    return usage;
}

std::string Answer(const std::string &request)
{
    const size_t space = request.find(' ');
    const std::string verb = request.substr(0, space);
    const std::wstring argument =
        space == std::string::npos ? L"" : WideFromUtf8(request.substr(space + 1));
    for (const Request &known : Requests)
        if (verb == known.verb)
            return known.answer(argument);
    return Usage();
}

void AnswerRequest()
{
    std::string request;
    if (FILE *file = _wfopen(ProbeFile(ProbeRequestName).c_str(), L"rb")) {
        char buffer[1024];
        const size_t length = fread(buffer, 1, sizeof buffer, file);
        fclose(file);
        request = WithoutLineEnd(std::string(buffer, length));
    }
    const std::string reply = Answer(request);
    if (FILE *file = _wfopen(ProbeFile(ProbeReplyName).c_str(), L"wb")) {
        fwrite(reply.data(), 1, reply.size(), file);
        fclose(file);
    }
}

void NoteCommand(Did did, HWND window, WPARAM wparam, LPARAM lparam, Receipt received)
{
    if (IsPlaybackWindow(window) && !Append(ProbeLogName, ArrivalLine(did, wparam, lparam, received)))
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
        } else if (ProbeMessage != 0 && message->message == ProbeMessage) {
            MainWindow = message->hwnd;
            AnswerRequest();
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK PostedHook(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == HC_ACTION && wparam == PM_REMOVE) {
        const auto *message = reinterpret_cast<const MSG *>(lparam);
        if (message->message == WM_COMMAND)
            NoteCommand(Did::Posted, message->hwnd, message->wParam, message->lParam,
                        Receipt::NotSeen);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

} // namespace

// The driver's hook: on its first call in the editor's thread the probe settles in there.
extern "C" __declspec(dllexport) LRESULT CALLBACK ProbeEntryHook(int code, WPARAM wparam,
                                                                 LPARAM lparam)
{
    static bool settled = false;
    if (!settled) {
        settled = true;
        HMODULE pinned;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&ProbeEntryHook), &pinned);
        ProbeMessage = RegisterWindowMessageW(ProbeMessageName);
        SentHookHandle = SetWindowsHookExW(WH_CALLWNDPROC, SentHook, Self, GetCurrentThreadId());
        PostedHookHandle = SetWindowsHookExW(WH_GETMESSAGE, PostedHook, Self, GetCurrentThreadId());
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        Self = instance;
    return TRUE;
}
