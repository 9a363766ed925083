// editor-driver: what the real-editor tests ask of the running editor, one request per run.
// Run under Wine beside the editor, with POKORAN_PROBE_DIR set as in the editor's environment.
// Its verbs are the table at the end, which `editor-driver` alone prints as its usage. WINDOW:
// main, playback, dialog (the editor's dialog box that is shown), seekbar (the main window's
// track bar), timeline (拡張編集's window), or settings (拡張編集's settings dialog of the
// object selected, when it is shown). Anything that is not ASCII comes on standard input: Wine
// passes arguments through the Unix locale.
// Exit status 0 on success, 1 when the editor or what was asked for is not there, or what
// reached the playback window is not what was expected; 2 for a call the table does not know.
#include <windows.h>

#include <ctype.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "editor.h"
#include "expected.h"
#include "interaction.h"
#include "probe_protocol.h"

namespace {

typedef std::vector<std::string> Arguments; // those after the verb

const wchar_t TimelineTitle[] = L"\u62e1\u5f35\u7de8\u96c6";                         // 拡張編集

std::wstring ClassOf(HWND window)
{
    wchar_t name[128] = L"";
    GetClassNameW(window, name, 128);
    return name;
}

std::wstring TitleOf(HWND window)
{
    wchar_t title[512] = L"";
    GetWindowTextW(window, title, 512);
    return title;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

bool IsPlayback(HWND window)
{
    return ClassOf(window) == editor::PLAYBACK_CLASS &&
           TitleOf(window).rfind(editor::PLAYBACK_TITLE, 0) == 0;
}

// The editor's main window: of class "AviUtl", with a menu bar, owned by no other window
// (the playback window and the filter windows are the main window's).
HWND MainWindow()
{
    for (HWND window : TopLevelWindows())
        if (ClassOf(window) == L"AviUtl" && GetMenu(window) != nullptr &&
            GetWindow(window, GW_OWNER) == nullptr && !IsPlayback(window))
            return window;
    return nullptr;
}

DWORD EditorProcess()
{
    DWORD process = 0;
    if (HWND main = MainWindow())
        GetWindowThreadProcessId(main, &process);
    return process;
}

HWND Named(const std::string &name)
{
    if (name == "main")
        return MainWindow();
    if (name == "seekbar")
        return FindWindowExW(MainWindow(), nullptr, L"msctls_trackbar32", nullptr);
    const DWORD editor = EditorProcess();
    for (HWND window : TopLevelWindows()) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != editor)
            continue;
        if (name == "playback" && IsPlayback(window))
            return window;
        if (name == "dialog" && ClassOf(window) == L"#32770" && IsWindowVisible(window))
            return window;
        if (name == "timeline" && ClassOf(window) == L"AviUtl" &&
            TitleOf(window).rfind(TimelineTitle, 0) == 0)
            return window;
        if (name == "settings" && ClassOf(window) == L"ExtendedFilterClass" &&
            IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// The whole of the file at `path`; false, and `text` empty, when it cannot be opened.
bool ReadWhole(const std::wstring &path, std::string &text)
{
    text.clear();
    FILE *file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    for (size_t length; (length = fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, length);
    fclose(file);
    return true;
}

// Writes the request, has the probe answer it on the editor's thread, and returns the reply.
bool AskProbe(const std::string &request, std::string &reply, UINT timeout_ms = 10000)
{
    const HWND main = MainWindow();
    if (main == nullptr)
        return false;
    const std::wstring folder = ProbeFolder();
    const std::wstring reply_path = folder + L"\\reply.txt";
    DeleteFileW(reply_path.c_str());
    FILE *file = _wfopen((folder + L"\\request.txt").c_str(), L"wb");
    if (file == nullptr)
        return false;
    fwrite(request.data(), 1, request.size(), file);
    fclose(file);
    DWORD_PTR ignored;
    if (!SendMessageTimeoutW(main, RegisterWindowMessageW(ProbeMessageName), 0, 0,
                             SMTO_NORMAL, timeout_ms, &ignored))
        return false;
    return ReadWhole(reply_path, reply);
}

// One line of standard input, its bytes as they are (UTF-8), without its line end.
bool InputLine(std::string &line)
{
    _setmode(_fileno(stdin), _O_BINARY);
    char buffer[1024] = "";
    if (fgets(buffer, sizeof buffer, stdin) == nullptr)
        return false;
    line = WithoutLineEnd(buffer);
    return true;
}

int Inject(const Arguments &)
{
    const HWND main = MainWindow();
    if (main == nullptr)
        return 1;
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring probe = path;
    probe.replace(probe.find_last_of(L'\\') + 1, std::wstring::npos, L"editor-probe.dll");
    const HMODULE module = LoadLibraryW(probe.c_str());
    const auto entry = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void *>(GetProcAddress(module, "ProbeEntryHook")));
    if (entry == nullptr)
        return 1;
    const HHOOK hook =
        SetWindowsHookExW(WH_GETMESSAGE, entry, module, GetWindowThreadProcessId(main, nullptr));
    if (hook == nullptr)
        return 1;
    // The editor's thread runs the hook with the next message it takes; until the probe has
    // settled in, nobody answers the ping.
    const DWORD deadline = GetTickCount() + 20000;
    std::string reply;
    while (reply != "ready\n" && static_cast<LONG>(deadline - GetTickCount()) > 0) {
        PostMessageW(main, WM_NULL, 0, 0);
        Sleep(50);
        if (!AskProbe("ping", reply, 2000))
            reply.clear();
    }
    UnhookWindowsHookEx(hook);
    if (reply != "ready\n")
        fprintf(stderr, "the probe did not answer within 20 seconds\n");
    return reply == "ready\n" ? 0 : 1;
}

int WaitIdle(const Arguments &)
{
    const DWORD id = EditorProcess();
    const HANDLE process = id ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, id)
                              : nullptr;
    if (process == nullptr)
        return 1;
    const DWORD waited = WaitForInputIdle(process, 30000);
    CloseHandle(process);
    return waited == 0 ? 0 : 1;
}

int PrintFocus(const Arguments &)
{
    const HWND focus = GetForegroundWindow();
    const char *names[] = {"main", "playback", "dialog", "timeline", "settings"};
    for (const char *name : names)
        if (focus != nullptr && focus == Named(name)) {
            printf("%s\n", name);
            return 0;
        }
    printf("other\n");
    return 0;
}

int ListWindows(const Arguments &)
{
    const DWORD editor = EditorProcess();
    if (editor == 0)
        return 1;
    for (HWND window : TopLevelWindows()) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == editor)
            printf("%s\t%s\t%s\t%s\n", Utf8(ClassOf(window)).c_str(),
                   IsWindowVisible(window) ? "shown" : "hidden", GetMenu(window) ? "menu" : "-",
                   Utf8(TitleOf(window)).c_str());
    }
    return 0;
}

int Probe(const Arguments &)
{
    std::string request, reply;
    if (!InputLine(request))
        return 2;
    if (!AskProbe(request, reply))
        return 1;
    fwrite(reply.data(), 1, reply.size(), stdout);
    return 0;
}

// What reached the playback window, as the probe logged it, against the table `name`
// (expected.cpp); the probe must have watched all along. Prints what differs.
int Expect(const Arguments &arguments)
{
    const ExpectedArrivals *expected = nullptr;
    for (const ExpectedArrivals &table : Expectations())
        if (arguments[0] == table.name)
            expected = &table;
    if (expected == nullptr) {
        printf("no table %s\n", arguments[0].c_str());
        return 2;
    }
    std::string status;
    if (!AskProbe("status", status) || status != "watching\n") {
        printf("the probe is not watching: %s\n",
               status.empty() ? "no answer" : WithoutLineEnd(status).c_str());
        return 1;
    }
    std::string lines; // no file yet: nothing has reached the playback window
    ReadWhole(ProbeFolder() + L"\\events.txt", lines);
    std::vector<Interaction> arrivals;
    std::string error;
    if (!ParseArrivals(lines, arrivals, error)) {
        printf("the probe's log holds a line that is none: %s\n", error.c_str());
        return 1;
    }
    const std::string mismatch = Mismatch(arrivals, expected->arrivals);
    if (mismatch.empty())
        return 0;
    printf("not %s (%s): %s\n", expected->name, expected->what, mismatch.c_str());
    return 1;
}

int Title(const Arguments &arguments)
{
    const HWND window = Named(arguments[0]);
    if (window == nullptr)
        return 1;
    printf("%s\n", Utf8(TitleOf(window)).c_str());
    return 0;
}

int Point(const Arguments &arguments)
{
    const HWND window = Named(arguments[0]);
    RECT client;
    if (window == nullptr || !GetClientRect(window, &client))
        return 1;
    POINT point{client.right * atoi(arguments[1].c_str()) / 100,
                client.bottom * atoi(arguments[2].c_str()) / 100};
    ClientToScreen(window, &point);
    printf("%ld %ld\n", point.x, point.y);
    return 0;
}

int Rect(const Arguments &arguments)
{
    const bool menus = arguments[0] == "menus";
    const HWND window = Named(menus ? "main" : arguments[0]);
    RECT rect;
    if (window == nullptr || !GetWindowRect(window, &rect))
        return 1;
    for (HWND other : menus ? TopLevelWindows() : std::vector<HWND>()) {
        RECT menu;
        if (ClassOf(other) == L"#32768" && IsWindowVisible(other) && GetWindowRect(other, &menu))
            UnionRect(&rect, &rect, &menu);
    }
    printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
           rect.bottom - rect.top);
    return 0;
}

int Move(const Arguments &arguments)
{
    const HWND window = Named(arguments[0]);
    return window != nullptr &&
                   SetWindowPos(window, nullptr, atoi(arguments[1].c_str()),
                                atoi(arguments[2].c_str()), 0, 0,
                                SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)
               ? 0
               : 1;
}

int Cancel(const Arguments &arguments)
{
    const HWND window = Named(arguments[0]);
    return window != nullptr && PostMessageW(window, WM_COMMAND, IDCANCEL, 0) ? 0 : 1;
}

int Controls(const Arguments &arguments)
{
    const HWND window = Named(arguments[0]);
    if (window == nullptr)
        return 1;
    std::vector<HWND> children;
    EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        const bool checked = ClassOf(child) == L"Button" &&
                             SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
        RECT rect{};
        GetWindowRect(child, &rect);
        printf("%s\t%s\t%s\t%ld %ld %ld %ld\n", Utf8(ClassOf(child)).c_str(),
               checked ? "checked" : "-", Utf8(TitleOf(child)).c_str(), rect.left, rect.top,
               rect.right, rect.bottom);
    }
    return 0;
}

int Press(const Arguments &arguments)
{
    const HWND window = Named(arguments[0]);
    std::string text;
    if (window == nullptr || !InputLine(text))
        return 1;
    std::vector<HWND> children;
    EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        if (ClassOf(child) == L"Button" && Utf8(TitleOf(child)) == text) {
            PostMessageW(child, BM_CLICK, 0, 0);
            return 0;
        }
    }
    return 1;
}

int PlaybackState(const Arguments &)
{
    const HWND window = Named("playback");
    if (window == nullptr)
        return 1;
    const std::wstring title = TitleOf(window);
    unsigned frame = 0, frames = 0;
    const size_t open = title.find(L'[');
    if (open == std::wstring::npos ||
        swscanf(title.c_str() + open, L"[%u/%u]", &frame, &frames) != 2)
        printf("none\n");
    else
        printf("%u %u\n", frame, frames);
    return 0;
}

struct Verb {
    const char *name;
    const char *arguments; // as the usage shows them; their number is the number of words
    const char *what;
    int (*run)(const Arguments &arguments);
};

const Verb Verbs[] = {
    {"windows", "", "the editor's top-level windows: CLASS\\tshown|hidden\\tmenu|-\\tTITLE",
     ListWindows},
    {"inject", "", "loads editor-probe.dll into the editor's UI thread, within 20 seconds",
     Inject},
    {"idle", "",
     "waits, up to 30 seconds, until the editor has started and waits for input (a dialog it "
     "shows while it starts is up then)",
     WaitIdle},
    {"focus", "",
     "which window has the focus: main, playback, dialog, timeline, settings, or \"other\"",
     PrintFocus},
    {"probe", "",
     "asks the probe the request on standard input, one UTF-8 line (see probe.cpp), and "
     "prints its reply",
     Probe},
    {"expect", "NAME",
     "whether what reached the playback window, as the probe logged it, is the table NAME "
     "(below), the probe watching all along; prints what differs",
     Expect},
    {"title", "WINDOW", "the window's title", Title},
    {"point", "WINDOW X Y",
     "a point of the window's client area, in screen coordinates, X and Y in hundredths of its "
     "width and height",
     Point},
    {"rect", "WINDOW",
     "where the window is on the screen: \"X Y WIDTH HEIGHT\"; for menus, the main window with "
     "the menus open over it",
     Rect},
    {"move", "WINDOW X Y", "moves the window's top left corner to X, Y on the screen", Move},
    {"cancel", "WINDOW", "cancels the dialog box, as its Cancel button does", Cancel},
    {"controls", "WINDOW",
     "the window's controls: CLASS\\tchecked|-\\tTEXT\\tLEFT TOP RIGHT BOTTOM", Controls},
    {"press", "WINDOW",
     "presses the button of the window whose text is on standard input, as a click does", Press},
    {"state", "playback", "the frame shown, from the title: \"FRAME FRAMES\", or \"none\"",
     PlaybackState},
};

// The words of a usage's arguments: in capitals what is given, in lower case what stands.
std::vector<std::string> Words(const char *text)
{
    std::vector<std::string> words;
    for (const char *c = text; *c; ++c) {
        if (*c == ' ')
            continue;
        if (c == text || c[-1] == ' ')
            words.emplace_back();
        words.back() += *c;
    }
    return words;
}

bool Fits(const Verb &verb, const Arguments &arguments)
{
    const std::vector<std::string> words = Words(verb.arguments);
    if (words.size() != arguments.size())
        return false;
    for (size_t i = 0; i < words.size(); ++i)
        if (islower(static_cast<unsigned char>(words[i][0])) && arguments[i] != words[i])
            return false;
    return true;
}

int Usage()
{
    fprintf(stderr, "usage:\n");
    for (const Verb &verb : Verbs)
        fprintf(stderr, "  editor-driver %s%s%s\n      %s\n", verb.name, *verb.arguments ? " " : "",
                verb.arguments, verb.what);
    fprintf(stderr, "tables for expect:\n");
    for (const ExpectedArrivals &table : Expectations())
        fprintf(stderr, "  %s: %s\n", table.name, table.what);
    return 2;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    Arguments arguments;
    for (int i = 2; i < argc; ++i)
        arguments.push_back(Utf8(argv[i]));
    for (const Verb &verb : Verbs) {
        if (argc < 2 || Utf8(argv[1]) != verb.name)
            continue;
        return Fits(verb, arguments) ? verb.run(arguments) : Usage();
    }
    return Usage();
}
