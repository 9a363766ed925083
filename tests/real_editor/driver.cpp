// editor-driver: what the real-editor tests ask of the running editor, from outside it. One
// driver serves a whole session: it runs under Wine beside the editor, in the session's prefix,
// with POKORAN_PROBE_DIR set as in the editor's environment, and outlives the editor's restarts.
//
//   editor-driver serve   answers requests from standard input, one a line: the words of a
//                         request of the table at the end, separated by tabs, in UTF-8. Each
//                         answer is what the request prints, then a line of the character
//                         RS (0x1e) and the request's status: 0 done or true; 1 the editor,
//                         or what was asked for, is not there, or a wait's deadline passed;
//                         2 a request the table does not know, or with the wrong arguments
//                         (answered by the usage).
//   editor-driver         prints the usage, and exits with 2.
//
// WINDOW: main (the editor's main window), playback, dialog (the editor's dialog box that is
// shown), seekbar (the main window's track bar), timeline (拡張編集's window), settings
// (拡張編集's settings dialog of the object selected, when it is shown).
//
// A wait is made here, in this one process: `wait SECONDS CONDITION...` asks the conditions
// every tenth of a second until they all hold, and when the deadline passes says what it saw
// last; `hold SECONDS CONDITION...` is true when they hold all that time.
#include <windows.h>

#include <ctype.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor.h"
#include "expected.h"
#include "interaction.h"
#include "probe_protocol.h"
#include "text.h"

namespace {

typedef std::vector<std::string> Words; // a request's words after its verb

const wchar_t TimelineTitle[] = L"\u62e1\u5f35\u7de8\u96c6"; // 拡張編集
const char AnswerEnd = '\x1e';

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

std::vector<HWND> Children(HWND window)
{
    std::vector<HWND> children;
    EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&children));
    return children;
}

bool IsPlayback(HWND window)
{
    return ClassOf(window) == editor::PLAYBACK_CLASS &&
           TitleOf(window).rfind(editor::PLAYBACK_TITLE, 0) == 0;
}

// The editor's main window: of class "AviUtl", with a menu bar, owned by no other window
// (the playback window and the filter windows are the main window's).
bool IsMainWindow(HWND window)
{
    return IsWindow(window) && ClassOf(window) == L"AviUtl" && GetMenu(window) != nullptr &&
           GetWindow(window, GW_OWNER) == nullptr && !IsPlayback(window);
}

// The main window found last, while it still is one: every condition asks for it, ten times a
// second, and the editor has dozens of top-level windows to look through.
HWND MainWindow()
{
    static HWND found = nullptr;
    if (found != nullptr && IsMainWindow(found))
        return found;
    found = nullptr;
    for (HWND window : TopLevelWindows())
        if (IsMainWindow(window))
            return found = window;
    return nullptr;
}

DWORD EditorProcess()
{
    DWORD process = 0;
    if (HWND main = MainWindow())
        GetWindowThreadProcessId(main, &process);
    return process;
}

// The editor's own top-level windows; none when it is not running.
std::vector<HWND> EditorWindows()
{
    const DWORD editor = EditorProcess();
    if (editor == 0)
        return {};
    std::vector<HWND> windows;
    for (HWND window : TopLevelWindows()) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == editor)
            windows.push_back(window);
    }
    return windows;
}

const char *const WindowNames[] = {"main", "playback", "dialog", "seekbar", "timeline", "settings"};

bool IsWindowName(const std::string &name)
{
    for (const char *known : WindowNames)
        if (name == known)
            return true;
    return false;
}

// Whether the editor's top-level window `window` is the one called `name` (not main, seekbar).
bool IsNamed(HWND window, const std::string &name)
{
    if (name == "playback")
        return IsPlayback(window);
    if (name == "dialog")
        return ClassOf(window) == L"#32770" && IsWindowVisible(window);
    if (name == "timeline")
        return ClassOf(window) == L"AviUtl" && TitleOf(window).rfind(TimelineTitle, 0) == 0;
    if (name == "settings")
        return ClassOf(window) == L"ExtendedFilterClass" && IsWindowVisible(window);
    return false;
}

HWND Named(const std::string &name)
{
    if (name == "main")
        return MainWindow();
    if (name == "seekbar")
        return FindWindowExW(MainWindow(), nullptr, L"msctls_trackbar32", nullptr);
    // The playback window and the timeline, each one of its kind, found last while they still
    // are: the conditions on their frames are asked ten times a second.
    static std::map<std::string, HWND> found;
    const bool lasting = name == "playback" || name == "timeline";
    if (lasting) {
        DWORD process = 0;
        const HWND known = found[name];
        if (IsWindow(known) && GetWindowThreadProcessId(known, &process) &&
            process == EditorProcess() && IsNamed(known, name))
            return known;
    }
    for (HWND window : EditorWindows())
        if (IsNamed(window, name)) {
            if (lasting)
                found[name] = window;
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
    reply.clear();
    const HWND main = MainWindow();
    if (main == nullptr)
        return false;
    const std::wstring reply_path = ProbeFile(ProbeReplyName);
    DeleteFileW(reply_path.c_str());
    FILE *file = _wfopen(ProbeFile(ProbeRequestName).c_str(), L"wb");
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

// Why the probe is not watching, or empty when it is: both hooks in place, every line written.
std::string NotWatching()
{
    std::string status;
    if (!AskProbe("status", status))
        return "the probe does not answer";
    return status == "watching\n" ? "" : WithoutLineEnd(status);
}

// The probe's log as arrivals; false, with what is wrong in `error`.
bool ProbeLog(std::vector<Interaction> &arrivals, std::string &error)
{
    std::string lines; // no file yet: nothing has reached the playback window
    ReadWhole(ProbeFile(ProbeLogName), lines);
    arrivals.clear();
    if (!ParseArrivals(lines, arrivals, error)) {
        error = "the probe's log holds a line that is none: " + error;
        return false;
    }
    return true;
}

const ExpectedArrivals *Table(const std::string &name)
{
    for (const ExpectedArrivals &table : Expectations())
        if (name == table.name)
            return &table;
    return nullptr;
}

// What reached the playback window against the table: empty when it agrees and the probe was
// watching all along, otherwise what differs.
std::string ArrivalsDiffer(const ExpectedArrivals &table)
{
    std::string error = NotWatching();
    if (!error.empty())
        return "the probe is not watching: " + error;
    std::vector<Interaction> arrivals;
    if (!ProbeLog(arrivals, error))
        return error;
    const std::string mismatch = Mismatch(arrivals, table.arrivals);
    return mismatch.empty() ? "" : std::string("not ") + table.name + " (" + table.what + "): " +
                                       mismatch;
}

// The frame a window's title shows, "... [FRAME/FRAMES]": the first such part, or the last.
bool FrameInTitle(HWND window, bool last, unsigned &frame, unsigned &frames)
{
    if (window == nullptr)
        return false;
    const std::wstring title = TitleOf(window);
    const size_t open = last ? title.rfind(L'[') : title.find(L'[');
    return open != std::wstring::npos &&
           swscanf(title.c_str() + open, L"[%u/%u]", &frame, &frames) == 2;
}

// The playback window's frame and the number of frames.
bool PlaybackFrame(unsigned &frame, unsigned &frames)
{
    return FrameInTitle(Named("playback"), false, frame, frames);
}

// The cursor's frame, from the main window's title, whose last bracket holds it.
bool MainFrame(unsigned &frame)
{
    unsigned frames = 0;
    return FrameInTitle(MainWindow(), true, frame, frames);
}

std::string FocusName()
{
    const HWND focus = GetForegroundWindow();
    for (const char *name : WindowNames)
        if (focus != nullptr && focus == Named(name))
            return name;
    return "other";
}

unsigned Number(const std::string &word)
{
    return static_cast<unsigned>(strtoul(word.c_str(), nullptr, 10));
}

// A condition a wait asks for, with the words it was given. Each asking says what it saw,
// and, when it holds, what to print (a frame, a rectangle, a title).
struct Condition {
    virtual ~Condition() = default;
    virtual bool Holds(std::string &seen, std::string &value) = 0;
};

struct Shown : Condition {
    std::string window;
    bool shown;
    Shown(const Words &words, bool shown) : window(words[0]), shown(shown) {}
    bool Holds(std::string &seen, std::string &value) override
    {
        const HWND found = Named(window);
        const bool visible = found != nullptr && IsWindowVisible(found);
        seen = window + (found == nullptr ? " not there" : visible ? " shown" : " hidden");
        if (visible)
            value = Utf8FromWide(TitleOf(found));
        return visible == shown;
    }
};

struct Focused : Condition {
    std::string window;
    explicit Focused(const Words &words) : window(words[0]) {}
    bool Holds(std::string &seen, std::string &) override
    {
        const std::string focus = FocusName();
        seen = "the focus on " + focus;
        return focus == window;
    }
};

// The module's filter window, hidden: of class AviUtl, without a menu, titled TITLE.
struct FilterHidden : Condition {
    std::wstring title;
    explicit FilterHidden(const Words &words) : title(WideFromUtf8(words[0])) {}
    bool Holds(std::string &seen, std::string &) override
    {
        for (HWND window : EditorWindows())
            if (ClassOf(window) == L"AviUtl" && GetMenu(window) == nullptr &&
                TitleOf(window) == title) {
                seen = Utf8FromWide(title) + (IsWindowVisible(window) ? " shown" : " hidden");
                return !IsWindowVisible(window);
            }
        seen = "no filter window " + Utf8FromWide(title);
        return false;
    }
};

// The playback window's frame against a number: is, after, below.
struct Frame : Condition {
    enum Test { Is, After, Below } test;
    bool main; // the main window's cursor, not the playback window's frame
    unsigned number;
    Frame(const Words &words, Test test, bool main = false)
        : test(test), main(main), number(Number(words[0]))
    {
    }
    bool Holds(std::string &seen, std::string &value) override
    {
        unsigned frame = 0, frames = 0;
        if (main ? !MainFrame(frame) : !PlaybackFrame(frame, frames)) {
            seen = main ? "no frame in the main window's title" : "no frame in the playback window";
            return false;
        }
        seen = (main ? "the cursor at frame " : "frame ") + std::to_string(frame) +
               (main ? "" : " of " + std::to_string(frames));
        value = std::to_string(frame);
        return test == Is ? frame == number : test == After ? frame > number : frame < number;
    }
};

// The main window's title shows more than N frames: a project that holds more than N.
struct FramesAbove : Condition {
    unsigned number;
    explicit FramesAbove(const Words &words) : number(Number(words[0])) {}
    bool Holds(std::string &seen, std::string &value) override
    {
        unsigned frame = 0, frames = 0;
        if (!FrameInTitle(MainWindow(), true, frame, frames)) {
            seen = "no frames in the main window's title";
            return false;
        }
        seen = std::to_string(frames) + " frames in the main window's title";
        value = std::to_string(frames);
        return frames > number;
    }
};

// Paused between LOW and the last frame: the same frame for half a second, past LOW and
// before the last; neither stopped at the start nor run out at the end. Prints the frame.
struct PausedBetween : Condition {
    unsigned low;
    unsigned last = 0;
    DWORD since = 0;
    bool seen_once = false;
    explicit PausedBetween(const Words &words) : low(Number(words[0])) {}
    bool Holds(std::string &seen, std::string &value) override
    {
        unsigned frame = 0, frames = 0;
        if (!PlaybackFrame(frame, frames)) {
            seen = "no frame in the playback window";
            seen_once = false;
            return false;
        }
        if (!seen_once || frame != last) {
            seen_once = true;
            last = frame;
            since = GetTickCount();
        }
        const DWORD held = GetTickCount() - since;
        seen = "frame " + std::to_string(frame) + " of " + std::to_string(frames) + ", for " +
               std::to_string(held) + " ms";
        value = std::to_string(frame);
        return held >= 500 && frame > low && frame < frames;
    }
};

// A project of 拡張編集 open, as both windows show it: the main window's title names it, and the
// timeline's, no longer 拡張編集 alone, its time and frame. The two titles change one after the
// other, and a request naming the timeline by its title needs the second.
struct ProjectOpen : Condition {
    explicit ProjectOpen(const Words &) {}
    bool Holds(std::string &seen, std::string &value) override
    {
        const HWND main = MainWindow(), timeline = Named("timeline");
        if (main == nullptr || timeline == nullptr) {
            seen = main ? "no timeline" : "no main window";
            return false;
        }
        const std::wstring main_title = TitleOf(main), title = TitleOf(timeline);
        seen = "the main window's title " + Utf8FromWide(main_title) + ", the timeline's " +
               Utf8FromWide(title);
        value = Utf8FromWide(title);
        return main_title.find(L".exedit") != std::wstring::npos &&
               title.rfind(std::wstring(TimelineTitle) + L" [", 0) == 0;
    }
};

// A line of the probe's log, as it stands.
struct Logged : Condition {
    std::string line;
    explicit Logged(const Words &words) : line(words[0]) {}
    bool Holds(std::string &seen, std::string &) override
    {
        std::string lines;
        ReadWhole(ProbeFile(ProbeLogName), lines);
        seen = lines.empty() ? "nothing in the probe's log"
                             : "the probe's log: " + WithoutLineEnd(lines);
        return ("\n" + lines).find("\n" + line + "\n") != std::string::npos;
    }
};

struct Arrived : Condition {
    const ExpectedArrivals &table;
    explicit Arrived(const ExpectedArrivals &table) : table(table) {}
    bool Holds(std::string &seen, std::string &) override
    {
        seen = ArrivalsDiffer(table);
        return seen.empty();
    }
};

// An item of the menu open now (a shortcut menu, or one of the menu bar's). Prints where it
// is on the screen: "LEFT TOP RIGHT BOTTOM".
struct PopupItem : Condition {
    std::string item;
    explicit PopupItem(const Words &words) : item(words[0]) {}
    bool Holds(std::string &seen, std::string &value) override
    {
        std::string reply;
        AskProbe("popup", reply);
        seen = "the menu open now: " + WithoutLineEnd(reply);
        const size_t at = ("\n" + reply).find("\n" + item + "\t");
        if (at == std::string::npos)
            return false;
        const size_t start = at + item.size() + 1;
        value = reply.substr(start, reply.find('\n', start) - start);
        return true;
    }
};

// The shown dialog's list has the row ROW selected, with the key KEY.
struct RowSelected : Condition {
    std::string row;
    explicit RowSelected(const Words &words) : row("* " + words[0] + "\t" + words[1]) {}
    bool Holds(std::string &seen, std::string &) override
    {
        const HWND dialog = Named("dialog");
        std::string reply;
        if (dialog == nullptr || !AskProbe("rows " + Utf8FromWide(TitleOf(dialog)), reply)) {
            seen = "no dialog";
            return false;
        }
        const size_t selected = ("\n" + reply).find("\n* ");
        seen = selected == std::string::npos
                   ? "no row selected"
                   : "selected: " + reply.substr(selected + 2, reply.find('\n', selected) - selected - 2);
        return ("\n" + reply).find("\n" + row + "\n") != std::string::npos;
    }
};

// The shown dialog's check box TEXT is checked.
struct Checked : Condition {
    std::wstring text;
    explicit Checked(const Words &words) : text(WideFromUtf8(words[0])) {}
    bool Holds(std::string &seen, std::string &) override
    {
        const HWND dialog = Named("dialog");
        for (HWND child : dialog ? Children(dialog) : std::vector<HWND>())
            if (ClassOf(child) == L"Button" && TitleOf(child) == text) {
                const bool checked = SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
                seen = Utf8FromWide(text) + (checked ? " checked" : " not checked");
                return checked;
            }
        seen = "no check box " + Utf8FromWide(text);
        return false;
    }
};

// The first text box of 拡張編集's settings dialog holds TEXT.
struct TextBoxHolds : Condition {
    std::string text;
    explicit TextBoxHolds(const Words &words) : text(words[0]) {}
    bool Holds(std::string &seen, std::string &) override
    {
        const HWND settings = Named("settings");
        std::string reply;
        if (settings == nullptr ||
            !AskProbe("textboxes " + Utf8FromWide(TitleOf(settings)), reply)) {
            seen = "no settings dialog";
            return false;
        }
        const std::string first = reply.substr(0, reply.find('\n'));
        const size_t tab = first.find('\t');
        seen = tab == std::string::npos ? first : "the text box holds \"" + first.substr(tab + 1) + "\"";
        return tab != std::string::npos && first.substr(tab + 1) == text;
    }
};

// The conditions a wait may ask for: a name and how many words it takes.
struct ConditionKind {
    const char *name;
    const char *arguments;
    const char *what;
    std::unique_ptr<Condition> (*make)(const Words &words);
};

template <class Kind, auto... Extra> std::unique_ptr<Condition> Make(const Words &words)
{
    return std::make_unique<Kind>(words, Extra...);
}

const ConditionKind Conditions[] = {
    {"shown", "WINDOW", "the window is there and shown; prints its title", Make<Shown, true>},
    {"gone", "WINDOW", "the window is not there, or hidden", Make<Shown, false>},
    {"focused", "WINDOW", "the window has the focus", Make<Focused>},
    {"filter-hidden", "TITLE", "the filter window TITLE is there, hidden", Make<FilterHidden>},
    {"frame-is", "N", "the playback window shows frame N", Make<Frame, Frame::Is>},
    {"frame-after", "N", "the playback window shows a frame past N; prints it",
     Make<Frame, Frame::After>},
    {"frame-below", "N", "the playback window shows a frame below N; prints it",
     Make<Frame, Frame::Below>},
    {"cursor-is", "N", "the main window's title shows frame N", Make<Frame, Frame::Is, true>},
    {"cursor-after", "N", "the main window's title shows a frame past N; prints it",
     Make<Frame, Frame::After, true>},
    {"paused-between", "LOW",
     "the playback window's frame holds for half a second, past LOW and before the last; "
     "prints it",
     Make<PausedBetween>},
    {"project-open", "", "拡張編集 has a project open, in the main window's title and the timeline's (prints the timeline's)",
     Make<ProjectOpen>},
    {"frames-above", "N", "the main window's title shows more than N frames; prints how many",
     Make<FramesAbove>},
    {"logged", "LINE", "the probe's log has the line LINE", Make<Logged>},
    {"popup", "ITEM",
     "the menu open now has the item ITEM; prints where it is: LEFT TOP RIGHT BOTTOM",
     Make<PopupItem>},
    {"row-selected", "ROW KEY", "the dialog's list has ROW selected, with the key KEY",
     Make<RowSelected>},
    {"checked", "TEXT", "the dialog's check box TEXT is checked", Make<Checked>},
    {"text-box", "TEXT", "the first text box of 拡張編集's settings dialog holds TEXT",
     Make<TextBoxHolds>},
    {"arrived", "TABLE",
     "what reached the playback window is the table TABLE (see arrived), the probe watching",
     [](const Words &words) -> std::unique_ptr<Condition> {
         return std::make_unique<Arrived>(*Table(words[0]));
     }},
};

// The words of a usage's arguments: in capitals what is given, in lower case what stands.
Words UsageWords(const char *text)
{
    Words words;
    for (const char *c = text; *c; ++c) {
        if (*c == ' ')
            continue;
        if (c == text || c[-1] == ' ')
            words.emplace_back();
        words.back() += *c;
    }
    return words;
}

// Whether `word` may stand for the usage's `placeholder`; "A|B" takes either.
bool Fits(const std::string &placeholder, const std::string &word)
{
    const size_t bar = placeholder.find('|');
    if (bar != std::string::npos)
        return Fits(placeholder.substr(0, bar), word) || Fits(placeholder.substr(bar + 1), word);
    if (islower(static_cast<unsigned char>(placeholder[0])))
        return word == placeholder;
    if (placeholder == "WINDOW")
        return IsWindowName(word);
    if (placeholder == "TABLE")
        return Table(word) != nullptr;
    if (placeholder == "N" || placeholder == "LOW" || placeholder == "X" || placeholder == "Y")
        return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
    return true;
}

// Whether the words fit the usage; its last placeholder, when it ends in "...", stands for
// any number of words, none included.
bool Fits(const char *usage, const Words &words)
{
    Words placeholders = UsageWords(usage);
    const bool open = !placeholders.empty() && placeholders.back().size() > 3 &&
                      placeholders.back().compare(placeholders.back().size() - 3, 3, "...") == 0;
    if (open)
        placeholders.pop_back();
    if (open ? words.size() < placeholders.size() : words.size() != placeholders.size())
        return false;
    for (size_t i = 0; i < placeholders.size(); ++i)
        if (!Fits(placeholders[i], words[i]))
            return false;
    return true;
}

// The conditions of a wait, "CONDITION [WORDS] [and CONDITION [WORDS]]..."; empty when the
// words are none.
std::vector<std::unique_ptr<Condition>> ParseConditions(const Words &words, size_t from)
{
    std::vector<std::unique_ptr<Condition>> conditions;
    while (from < words.size()) {
        const ConditionKind *kind = nullptr;
        for (const ConditionKind &known : Conditions)
            if (words[from] == known.name)
                kind = &known;
        if (kind == nullptr)
            return {};
        const size_t count = UsageWords(kind->arguments).size();
        if (from + 1 + count > words.size())
            return {};
        const Words own(words.begin() + from + 1, words.begin() + from + 1 + count);
        if (!Fits(kind->arguments, own))
            return {};
        conditions.push_back(kind->make(own));
        from += 1 + count;
        if (from < words.size() && words[from++] != "and")
            return {};
        if (from == words.size() && words.back() == "and")
            return {};
    }
    return conditions;
}

// The milliseconds in SECONDS, which may have a fraction: 10, 0.5.
bool Milliseconds(const std::string &seconds, DWORD &ms)
{
    char *end = nullptr;
    const double value = strtod(seconds.c_str(), &end);
    if (seconds.empty() || *end != '\0' || value < 0 || value > 300)
        return false;
    ms = static_cast<DWORD>(value * 1000 + 0.5);
    return true;
}

bool AllHold(std::vector<std::unique_ptr<Condition>> &conditions, std::string &seen,
             std::string &value)
{
    seen.clear();
    bool all = true;
    for (auto &condition : conditions) {
        std::string own;
        all = condition->Holds(own, value) && all;
        seen += (seen.empty() ? "" : "; ") + own;
    }
    return all;
}

struct Answer {
    int status;
    std::string text; // printed before the status line
};

Answer Usage();

// Asks the conditions of `words` ("SECONDS CONDITION...") every tenth of a second for SECONDS.
// wait: true, printing the last condition's value, as soon as all hold; false, saying what it
// saw last, when the deadline passes. hold: true when all hold all that time; false, saying
// what it saw, as soon as one does not.
Answer Watch(const Words &words, bool hold)
{
    DWORD length_ms = 0;
    auto conditions = ParseConditions(words, 1);
    if (!Milliseconds(words[0], length_ms) || conditions.empty())
        return Usage();
    const DWORD start = GetTickCount();
    std::string seen, value;
    for (;;) {
        const bool all = AllHold(conditions, seen, value);
        const DWORD waited = GetTickCount() - start;
        if (!hold && all)
            return {0, value.empty() ? "" : value + "\n"};
        if (hold && !all)
            return {1, "after " + std::to_string(waited) + " ms of " + words[0] + " s: " + seen +
                           "\n"};
        if (waited >= length_ms)
            return hold ? Answer{0, ""}
                        : Answer{1, "not within " + words[0] + " s; last seen: " + seen + "\n"};
        Sleep(100);
    }
}

Answer Wait(const Words &words) { return Watch(words, false); }
Answer Hold(const Words &words) { return Watch(words, true); }

HANDLE OpenEditor(DWORD access)
{
    const DWORD id = EditorProcess();
    return id ? OpenProcess(access, FALSE, id) : nullptr;
}

// Puts the probe into the editor's user-interface thread with a window hook: the probe then
// hooks that thread itself and stays.
std::string Inject(HWND main)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring probe = path;
    probe.replace(probe.find_last_of(L'\\') + 1, std::wstring::npos, L"editor-probe.dll");
    const HMODULE module = LoadLibraryW(probe.c_str());
    const auto entry = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void *>(GetProcAddress(module, "ProbeEntryHook")));
    if (entry == nullptr)
        return "cannot load editor-probe.dll beside the driver";
    const HHOOK hook =
        SetWindowsHookExW(WH_GETMESSAGE, entry, module, GetWindowThreadProcessId(main, nullptr));
    if (hook == nullptr)
        return "cannot hook the editor's thread";
    // The editor's thread runs the hook with the next message it takes; until the probe has
    // settled in, nobody answers the ping.
    const DWORD start = GetTickCount();
    std::string reply;
    while (reply != "ready\n" && GetTickCount() - start < 20000) {
        PostMessageW(main, WM_NULL, 0, 0);
        Sleep(50);
        AskProbe("ping", reply, 2000);
    }
    UnhookWindowsHookEx(hook);
    return reply == "ready\n" ? "" : "the probe did not answer within 20 s";
}

// ready SECONDS: the editor's main window shown within SECONDS, the editor come to wait for
// input (a dialog it shows while it starts is up then), and the probe put in and watching.
Answer Ready(const Words &words)
{
    DWORD deadline_ms = 0;
    if (!Milliseconds(words[0], deadline_ms))
        return Usage();
    const DWORD start = GetTickCount();
    HWND main = nullptr;
    while ((main = MainWindow()) == nullptr || !IsWindowVisible(main)) {
        if (GetTickCount() - start >= deadline_ms)
            return {1, "the editor's main window did not show within " + words[0] + " s\n"};
        Sleep(100);
    }
    const HANDLE process = OpenEditor(SYNCHRONIZE | PROCESS_QUERY_INFORMATION);
    const DWORD idle = process ? WaitForInputIdle(process, 30000) : WAIT_FAILED;
    if (process)
        CloseHandle(process);
    if (idle != 0)
        return {1, "the editor did not come to wait for input within 30 s\n"};
    std::string why = Inject(main);
    if (why.empty())
        why = NotWatching();
    return why.empty() ? Answer{0, ""} : Answer{1, why + "\n"};
}

// ended SECONDS: the editor's process has ended within SECONDS.
Answer Ended(const Words &words)
{
    DWORD deadline_ms = 0;
    if (!Milliseconds(words[0], deadline_ms))
        return Usage();
    const HANDLE process = OpenEditor(SYNCHRONIZE);
    if (process == nullptr)
        return {0, ""};
    const DWORD waited = WaitForSingleObject(process, deadline_ms);
    CloseHandle(process);
    return waited == WAIT_OBJECT_0 ? Answer{0, ""}
                                   : Answer{1, "the editor still runs after " + words[0] + " s\n"};
}

Answer ListWindows(const Words &)
{
    const std::vector<HWND> windows = EditorWindows();
    if (windows.empty())
        return {1, "the editor is not running\n"};
    std::string text;
    for (HWND window : windows)
        text += Utf8FromWide(ClassOf(window)) + "\t" +
                (IsWindowVisible(window) ? "shown" : "hidden") + "\t" +
                (GetMenu(window) ? "menu" : "-") + "\t" + Utf8FromWide(TitleOf(window)) + "\n";
    return {0, text};
}

Answer Focus(const Words &) { return {0, FocusName() + "\n"}; }

Answer Title(const Words &words)
{
    const HWND window = Named(words[0]);
    return window ? Answer{0, Utf8FromWide(TitleOf(window)) + "\n"}
                  : Answer{1, "no window " + words[0] + "\n"};
}

Answer Point(const Words &words)
{
    const HWND window = Named(words[0]);
    RECT client;
    if (window == nullptr || !GetClientRect(window, &client))
        return {1, "no window " + words[0] + "\n"};
    POINT point{static_cast<LONG>(client.right * Number(words[1]) / 100),
                static_cast<LONG>(client.bottom * Number(words[2]) / 100)};
    ClientToScreen(window, &point);
    return {0, std::to_string(point.x) + " " + std::to_string(point.y) + "\n"};
}

Answer Rect(const Words &words)
{
    const bool menus = words[0] == "menus";
    const HWND window = Named(menus ? "main" : words[0]);
    RECT rect;
    if (window == nullptr || !GetWindowRect(window, &rect))
        return {1, "no window " + words[0] + "\n"};
    for (HWND other : menus ? TopLevelWindows() : std::vector<HWND>()) {
        RECT menu;
        if (ClassOf(other) == L"#32768" && IsWindowVisible(other) && GetWindowRect(other, &menu))
            UnionRect(&rect, &rect, &menu);
    }
    return {0, std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
                   std::to_string(rect.right - rect.left) + " " +
                   std::to_string(rect.bottom - rect.top) + "\n"};
}

Answer Move(const Words &words)
{
    const HWND window = Named(words[0]);
    return window != nullptr &&
                   SetWindowPos(window, nullptr, static_cast<int>(Number(words[1])),
                                static_cast<int>(Number(words[2])), 0, 0,
                                SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)
               ? Answer{0, ""}
               : Answer{1, "cannot move " + words[0] + "\n"};
}

Answer Cancel(const Words &words)
{
    const HWND window = Named(words[0]);
    return window != nullptr && PostMessageW(window, WM_COMMAND, IDCANCEL, 0)
               ? Answer{0, ""}
               : Answer{1, "no window " + words[0] + " to cancel\n"};
}

Answer Controls(const Words &words)
{
    const HWND window = Named(words[0]);
    if (window == nullptr)
        return {1, "no window " + words[0] + "\n"};
    std::string text;
    for (HWND child : Children(window)) {
        const bool checked = ClassOf(child) == L"Button" &&
                             SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
        RECT rect{};
        GetWindowRect(child, &rect);
        text += Utf8FromWide(ClassOf(child)) + "\t" + (checked ? "checked" : "-") + "\t" +
                Utf8FromWide(TitleOf(child)) + "\t" + std::to_string(rect.left) + " " +
                std::to_string(rect.top) + " " + std::to_string(rect.right) + " " +
                std::to_string(rect.bottom) + "\n";
    }
    return {0, text};
}

Answer Press(const Words &words)
{
    const HWND window = Named(words[0]);
    const std::wstring text = WideFromUtf8(words[1]);
    for (HWND child : window ? Children(window) : std::vector<HWND>())
        if (ClassOf(child) == L"Button" && TitleOf(child) == text) {
            PostMessageW(child, BM_CLICK, 0, 0);
            return {0, ""};
        }
    return {1, "no button " + words[1] + " in " + words[0] + "\n"};
}

Answer PrintFrame(const Words &)
{
    unsigned frame = 0, frames = 0;
    return PlaybackFrame(frame, frames)
               ? Answer{0, std::to_string(frame) + " " + std::to_string(frames) + "\n"}
               : Answer{1, "no frame in the playback window\n"};
}

// probe VERB [WORD...]: the probe's request as it takes it, "VERB WORD\tWORD...".
Answer Probe(const Words &words)
{
    std::string request = words[0], reply;
    for (size_t i = 1; i < words.size(); ++i)
        request += (i == 1 ? " " : "\t") + words[i];
    if (!AskProbe(request, reply))
        return {1, "the probe does not answer\n"};
    return {0, reply};
}

Answer Arrivals(const Words &words)
{
    const std::string differs = ArrivalsDiffer(*Table(words[0]));
    return differs.empty() ? Answer{0, ""} : Answer{1, differs + "\n"};
}

// The probe's log, a line an arrival, as the comparison reads it.
Answer Events(const Words &)
{
    std::vector<Interaction> arrivals;
    std::string error;
    if (!ProbeLog(arrivals, error))
        return {1, error + "\n"};
    std::string text;
    for (size_t i = 0; i < arrivals.size(); ++i)
        text += std::to_string(i + 1) + ". " + Describe(arrivals[i]) + "\n";
    return {0, text};
}

// The whole screen, as a 24-bit BMP file at PATH (a Windows path).
Answer Picture(const Words &words)
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const DWORD row = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    header.biSizeImage = row * static_cast<DWORD>(height);
    void *bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO *>(&header),
                                            DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    const bool copied = bitmap && BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    bool written = false;
    if (FILE *file = copied ? _wfopen(WideFromUtf8(words[0]).c_str(), L"wb") : nullptr) {
        BITMAPFILEHEADER file_header{};
        file_header.bfType = 0x4d42; // "BM"
        file_header.bfOffBits = sizeof file_header + sizeof header;
        file_header.bfSize = file_header.bfOffBits + header.biSizeImage;
        written = fwrite(&file_header, sizeof file_header, 1, file) == 1 &&
                  fwrite(&header, sizeof header, 1, file) == 1 &&
                  fwrite(bits, header.biSizeImage, 1, file) == 1;
        written = fclose(file) == 0 && written;
    }
    SelectObject(memory, old);
    if (bitmap)
        DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return written ? Answer{0, ""} : Answer{1, "cannot write the screen to " + words[0] + "\n"};
}

struct Request {
    const char *verb;
    const char *arguments; // as the usage shows them; their number is the number of words
    const char *what;
    Answer (*answer)(const Words &words);
};

const Request Requests[] = {
    {"ready", "SECONDS",
     "waits until the editor's main window shows, the editor waits for input, and the probe "
     "is in it (editor-probe.dll, put into its user-interface thread) and watching",
     Ready},
    {"ended", "SECONDS", "waits until the editor's process has ended", Ended},
    {"wait", "SECONDS CONDITION...",
     "waits until every condition holds (\"and\" between them), or says what it saw last",
     Wait},
    {"hold", "SECONDS CONDITION...",
     "true when every condition holds all that time; otherwise says what broke it", Hold},
    {"windows", "", "the editor's top-level windows: CLASS\\tshown|hidden\\tmenu|-\\tTITLE",
     ListWindows},
    {"focus", "",
     "which window has the focus: main, playback, dialog, timeline, settings, or \"other\"",
     Focus},
    {"title", "WINDOW", "the window's title", Title},
    {"frame", "", "the playback window's frame and how many there are: \"FRAME FRAMES\"", PrintFrame},
    {"point", "WINDOW X Y",
     "a point of the window's client area, in screen coordinates, X and Y in hundredths of its "
     "width and height",
     Point},
    {"rect", "WINDOW|menus",
     "where the window is on the screen: \"X Y WIDTH HEIGHT\"; for menus, the main window with "
     "the menus open over it",
     Rect},
    {"move", "WINDOW X Y", "moves the window's top left corner to X, Y on the screen", Move},
    {"cancel", "WINDOW", "cancels the dialog box, as its Cancel button does", Cancel},
    {"controls", "WINDOW",
     "the window's controls: CLASS\\tchecked|-\\tTEXT\\tLEFT TOP RIGHT BOTTOM", Controls},
    {"press", "WINDOW TEXT", "presses the window's button TEXT, as a click does", Press},
    {"probe", "VERB WORD...",
     "asks the probe the request VERB, with the words given (see probe.cpp), and prints its "
     "reply",
     Probe},
    {"arrived", "TABLE",
     "whether what reached the playback window, as the probe logged it, is the table TABLE "
     "(below), the probe watching all along; prints what differs",
     Arrivals},
    {"events", "", "what reached the playback window, as the probe logged it", Events},
    {"picture", "PATH", "the whole screen, as a BMP file at PATH (a Windows path)", Picture},
};

Answer Usage()
{
    std::string text = "requests (words separated by tabs):\n";
    for (const Request &request : Requests)
        text += std::string("  ") + request.verb + (*request.arguments ? " " : "") +
                request.arguments + "\n      " + request.what + "\n";
    text += "conditions of wait and hold:\n";
    for (const ConditionKind &kind : Conditions)
        text += std::string("  ") + kind.name + (*kind.arguments ? " " : "") + kind.arguments +
                "\n      " + kind.what + "\n";
    text += "WINDOW:";
    for (const char *name : WindowNames)
        text += std::string(" ") + name;
    text += "\ntables for arrived:\n";
    for (const ExpectedArrivals &table : Expectations())
        text += std::string("  ") + table.name + ": " + table.what + "\n";
    return {2, text};
}

Answer Serve(const std::string &line)
{
    Words words;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        words.push_back(line.substr(start, tab - start));
    words.push_back(line.substr(start));
    const std::string verb = words[0];
    words.erase(words.begin());
    for (const Request &request : Requests) {
        if (verb != request.verb)
            continue;
        return Fits(request.arguments, words) ? request.answer(words) : Usage();
    }
    return Usage();
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc != 2 || wcscmp(argv[1], L"serve") != 0) {
        fprintf(stderr, "usage: editor-driver serve\n%s", Usage().text.c_str());
        return 2;
    }
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, stdin) != nullptr) {
        const Answer answer = Serve(WithoutLineEnd(buffer));
        fwrite(answer.text.data(), 1, answer.text.size(), stdout);
        if (!answer.text.empty() && answer.text.back() != '\n')
            fputc('\n', stdout);
        fprintf(stdout, "%c%d\n", AnswerEnd, answer.status);
        fflush(stdout);
    }
    return 0;
}
