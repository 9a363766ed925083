#include "harness.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "desktop.h"
#include "probe_protocol.h"
#include "session.h"
#include "text.h"

namespace {

std::string (*Details)() = nullptr;
int ExpectedToFail = 0; // inside RequireFailing: a failure is the step's, not the test's
CheckCount Count;
std::vector<Caller> Callers; // the lines the steps running now were called from, the test's first

void Line(const std::string &text)
{
    fwrite(text.data(), 1, text.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// "tests.cpp:123", the file without its folder.
std::string FileLine(const std::source_location &where)
{
    const char *file = where.file_name();
    for (const char *c = file; *c; ++c)
        if (*c == '/' || *c == '\\')
            file = c + 1;
    return std::string(file) + ":" + std::to_string(where.line());
}

std::string Place(const std::source_location &where) { return CheckPlace(where) + ": "; }

void Failed(const std::string &what, const std::source_location &where)
{
    ++Count.failed;
    Line(Place(where) + "FAILED: " + what);
    if (Details != nullptr) {
        const std::string details = Details();
        if (!details.empty())
            Line(details);
    }
}

// The check's outcome said; whether it held, and whether a known difference met it.
bool Report(const std::string &what, const Found &found, const Known &known, const std::source_location &where,
            bool &todo)
{
    todo = false;
    const std::string gone = what + ": it unexpectedly passed, though known not to hold here (" +
                             known.why + "): the difference is gone";
    if (ExpectedToFail > 0) { // the step's own: not counted, not said
        if (known.applies && found.holds)
            throw TestFailed{gone};
        if (!found.holds)
            throw TestFailed{what + (found.seen.empty() ? "" : ": " + found.seen), known.applies};
        return true;
    }
    ++Count.made;
    if (known.applies && found.holds) {
        Failed(gone, where);
        return false;
    }
    if (known.applies) {
        ++Count.todo;
        todo = true;
        Line(Place(where) + "todo: " + what + (found.seen.empty() ? "" : ": " + found.seen) + " (" + known.why + ")");
        return false;
    }
    if (!found.holds) {
        Failed(what + (found.seen.empty() ? "" : ": " + found.seen), where);
        return false;
    }
    Line(Place(where) + "ok: " + what);
    return true;
}

} // namespace

// The lines of the steps running now, then the check's.
std::string CheckPlace(std::source_location where)
{
    std::string place;
    for (const Caller &caller : Callers)
        place += FileLine(caller) + " › ";
    return place + FileLine(where);
}

Step::Step(const Caller &caller) { Callers.push_back(caller); }
Step::~Step() { Callers.pop_back(); }

Found Require(const std::string &what, const Found &found, Known known, std::source_location where)
{
    bool todo;
    if (!Report(what, found, known, where, todo))
        throw TestFailed{what, todo};
    return found;
}

bool Expect(const std::string &what, const Found &found, Known known, std::source_location where)
{
    bool todo;
    return Report(what, found, known, where, todo);
}

void Fail(const std::string &what, std::source_location where)
{
    if (ExpectedToFail > 0)
        throw TestFailed{what};
    Failed(what, where);
    throw TestFailed{what};
}

CheckCount Checks() { return Count; }

std::string CheckSummary()
{
    return std::to_string(Count.made) + " checks, " + std::to_string(Count.failed) + " failed" +
           (Count.todo > 0 ? ", " + std::to_string(Count.todo) + " todo" : "");
}

void RequireFailing(const std::string &what, void (*step)(), const std::string &says, std::source_location where)
{
    std::string failed;
    bool failed_at_all = false;
    ++ExpectedToFail;
    try {
        step();
    } catch (const TestFailed &failure) {
        failed = failure.what;
        failed_at_all = true;
    }
    --ExpectedToFail;
    if (!failed_at_all)
        Fail(what + ": the step passed", where);
    if (failed.find(says) == std::string::npos)
        Fail(what + ": the step failed, but not saying \"" + says + "\": " + failed, where);
    Require(what + ": " + failed, Holding(), {}, where);
}

void Say(const std::string &line) { Line("  " + line); }

void SetFailureDetails(std::string (*details)()) { Details = details; }

namespace {

size_t MarkedLines = 0; // the probe's lines before the mark

struct ShownCondition : Condition {
    Window window;
    bool shown;
    ShownCondition(Window window, bool shown) : window(window), shown(shown) {}
    Found Ask(DWORD) override
    {
        const HWND found = Named(window);
        const bool visible = found != nullptr && IsWindowVisible(found);
        const std::string seen =
            std::string(NameOf(window)) + (found == nullptr ? " not there" : visible ? " shown" : " hidden");
        if (visible != shown)
            return NotHolding(seen);
        return HoldingText(visible ? Utf8FromWide(TitleOf(found)) : "");
    }
};

struct ForegroundCondition : Condition {
    Window window;
    explicit ForegroundCondition(Window window) : window(window) {}
    Found Ask(DWORD) override
    {
        // A window of another process in the foreground (a console, in the Windows way the focus
        // thief) is taken back from, to the window waited for once it shows, as before a key.
        const HWND named = Named(window), foreground = GetForegroundWindow();
        const DWORD holder = ProcessOf(foreground);
        if (named != nullptr && IsWindowVisible(named) && foreground != named && holder != EditorProcessId() &&
            holder != GetCurrentProcessId())
            ForegroundKept(named, std::string("the wait for the ") + NameOf(window) + " window in the foreground");
        const std::string name = ForegroundName();
        return name == NameOf(window) ? Holding()
                                      : NotHolding("the foreground window is " + name +
                                                   (name == "other" ? ": " + WindowSummary(GetForegroundWindow()) : ""));
    }
};

struct KeyboardFocusCondition : Condition {
    HWND control;
    explicit KeyboardFocusCondition(HWND control) : control(control) {}
    Found Ask(DWORD) override
    {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(control, nullptr), &info))
            return NotHolding("the editor's thread's focus asked (GetGUIThreadInfo): error " +
                              std::to_string(GetLastError()));
        if (info.hwndFocus == control)
            return Holding();
        return NotHolding(info.hwndFocus ? "the focus is on a " + Utf8FromWide(ClassOf(info.hwndFocus)) + " \"" +
                                               Utf8FromWide(TitleOf(info.hwndFocus)) + "\""
                                         : std::string("no window of the editor's thread has the focus"));
    }
};

struct FilterHiddenCondition : Condition {
    std::wstring title;
    explicit FilterHiddenCondition(const std::string &title) : title(WideFromUtf8(title)) {}
    Found Ask(DWORD) override
    {
        for (HWND window : FilterWindows())
            if (TitleOf(window) == title)
                return IsWindowVisible(window) ? NotHolding(Utf8FromWide(title) + " shown")
                                               : Holding();
        return NotHolding("no filter window " + Utf8FromWide(title));
    }
};

struct FrameCondition : Condition {
    enum Test { Is, After, Below } test;
    bool of_cursor; // the main window's cursor, not the playback window's frame
    unsigned number;
    FrameCondition(Test test, bool of_cursor, unsigned number)
        : test(test), of_cursor(of_cursor), number(number)
    {
    }
    Found Ask(DWORD) override
    {
        unsigned frame = 0, frames = 0;
        if (!(of_cursor ? CursorFrame(frame, frames) : PlaybackFrame(frame, frames)))
            return NotHolding(of_cursor ? "no frame in the main window's title"
                                        : "no frame in the playback window");
        const bool holds = test == Is ? frame == number : test == After ? frame > number : frame < number;
        if (!holds)
            return NotHolding((of_cursor ? "the cursor at frame " : "frame ") + std::to_string(frame) +
                              (of_cursor ? "" : " of " + std::to_string(frames)));
        return HoldingFrame(frame);
    }
};

struct FrameNeverBelowCondition : Condition {
    unsigned number;
    DWORD made = GetTickCount();
    std::string fell; // the first frame seen below, and when: once seen, it never holds again
    explicit FrameNeverBelowCondition(unsigned number) : number(number) {}
    bool SaysWhatHappened() const override { return false; }
    bool Lost() const override { return !fell.empty(); }
    Found Ask(DWORD) override
    {
        if (!fell.empty())
            return NotHolding(fell);
        unsigned frame = 0, frames = 0;
        if (!PlaybackFrame(frame, frames))
            return NotHolding("no frame in the playback window");
        if (frame >= number)
            return HoldingFrame(frame);
        fell = "frame " + std::to_string(frame) + " of " + std::to_string(frames) + " seen " +
               std::to_string(GetTickCount() - made) + " ms after it began to watch";
        return NotHolding(fell);
    }
};

struct PausedBetweenCondition : Condition {
    unsigned low, last = 0;
    DWORD since = 0;
    bool seen_once = false;
    explicit PausedBetweenCondition(unsigned low) : low(low) {}
    Found Ask(DWORD) override
    {
        unsigned frame = 0, frames = 0;
        if (!PlaybackFrame(frame, frames)) {
            seen_once = false;
            return NotHolding("no frame in the playback window");
        }
        if (!seen_once || frame != last) {
            seen_once = true;
            last = frame;
            since = GetTickCount();
        }
        const DWORD held = GetTickCount() - since;
        if (held >= 500 && frame > low && frame < frames)
            return HoldingFrame(frame);
        return NotHolding("frame " + std::to_string(frame) + " of " + std::to_string(frames) +
                          ", for " + std::to_string(held) + " ms");
    }
};

struct ProjectOpenCondition : Condition {
    Found Ask(DWORD) override
    {
        const HWND main = Named(Window::Main), timeline = Named(Window::Timeline);
        if (main == nullptr || timeline == nullptr)
            return NotHolding(main ? "no timeline" : "no main window");
        const std::wstring main_title = TitleOf(main), title = TitleOf(timeline);
        if (main_title.find(L".exedit") != std::wstring::npos &&
            title.rfind(std::wstring(TimelineTitle) + L" [", 0) == 0)
            return HoldingText(Utf8FromWide(title));
        return NotHolding("the main window's title " + Utf8FromWide(main_title) +
                          ", the timeline's " + Utf8FromWide(title));
    }
};

struct FramesCondition : Condition {
    unsigned low, high;
    FramesCondition(unsigned low, unsigned high) : low(low), high(high) {}
    Found Ask(DWORD) override
    {
        unsigned frame = 0, frames = 0;
        if (!CursorFrame(frame, frames))
            return NotHolding("no frames in the main window's title");
        if (frames >= low && frames <= high)
            return Holding();
        return NotHolding(std::to_string(frames) + " frames in the main window's title");
    }
};

// The lines the file has whole (one being written now is not one yet), from the `from`th on.
std::vector<std::string> WholeLines(const wchar_t *name, size_t from = 0)
{
    std::string text; // no file yet: nothing logged
    ReadWhole(ProbeFile(name), text);
    text.erase(text.find_last_of('\n') + 1);
    std::vector<std::string> lines = Lines(text);
    lines.erase(lines.begin(), lines.begin() + std::min(from, lines.size()));
    return lines;
}

struct FilterShownThenHiddenCondition : Condition {
    std::vector<std::string> wanted;
    size_t before;
    explicit FilterShownThenHiddenCondition(const std::string &title)
        : wanted{"shown " + title, "hidden " + title}, before(WholeLines(ProbeFilterLogName).size())
    {
    }
    Found Ask(DWORD) override
    {
        size_t next = 0;
        std::string seen;
        for (const std::string &line : WholeLines(ProbeFilterLogName, before)) {
            seen += (seen.empty() ? "" : ", ") + line;
            if (next < wanted.size() && line == wanted[next])
                ++next;
        }
        if (next == wanted.size())
            return Holding();
        return NotHolding("waiting for \"" + wanted[next] + "\"; the probe saw " + (seen.empty() ? "nothing" : seen));
    }
};

struct PopupItemCondition : Condition {
    std::string item;
    explicit PopupItemCondition(const std::string &item) : item(item) {}
    Found Ask(DWORD left_ms) override
    {
        const Found popup = AskProbe("popup", {}, left_ms);
        std::string where;
        RECT rect;
        if (popup.holds && KeyValue(popup.text, item, "\t", where))
            return ParseRect(where, rect) ? HoldingRect(rect) : NotHolding(item + " is nowhere to click: \"" + where + "\"");
        return NotHolding(popup.holds ? "the menu open now: " + WithoutLineEnd(popup.text)
                                      : popup.seen);
    }
};

// The row ROW of the dialog's list shows KEY: ROW selected, or ROW wherever it is.
struct RowCondition : Condition {
    std::string row, key;
    bool selected;
    RowCondition(const std::string &row, const std::string &key, bool selected)
        : row(row), key(key), selected(selected)
    {
    }
    Found Ask(DWORD left_ms) override
    {
        const std::string dialog = ShownDialogTitle();
        if (dialog.empty())
            return NotHolding("no dialog");
        const Found rows = AskProbe("rows", {dialog}, left_ms);
        if (!rows.holds)
            return rows;
        std::string shown;
        if (selected) {
            if (!KeyValue(rows.text, "*", " ", shown))
                return NotHolding("no row selected");
            return shown == row + "\t" + key ? Holding() : NotHolding("selected: " + shown);
        }
        for (const std::string &line : Lines(rows.text))
            if (line.size() > 2 && KeyValue(line.substr(2), row, "\t", shown))
                return shown == key ? Holding() : NotHolding(row + " shows \"" + shown + "\"");
        return NotHolding("no row " + row + " in the dialog " + dialog);
    }
};

// The dialog shown now has a control whose text is LINES, whatever its line ends.
struct DialogSaysCondition : Condition {
    std::vector<std::string> lines;
    explicit DialogSaysCondition(const std::vector<std::string> &lines) : lines(lines) {}
    Found Ask(DWORD) override
    {
        const HWND dialog = Named(Window::Dialog);
        if (dialog == nullptr)
            return NotHolding("no dialog");
        std::string texts;
        for (HWND child : Children(dialog)) {
            const std::string text = Utf8FromWide(TitleOf(child));
            if (Lines(text) == lines)
                return HoldingText(Utf8FromWide(TitleOf(dialog)));
            texts += " \"" + text + "\"";
        }
        return NotHolding("the dialog " + Utf8FromWide(TitleOf(dialog)) + " says" + texts);
    }
};

struct CheckedCondition : Condition {
    std::wstring text;
    explicit CheckedCondition(const std::string &text) : text(WideFromUtf8(text)) {}
    Found Ask(DWORD) override
    {
        const HWND dialog = Named(Window::Dialog);
        for (HWND child : dialog ? Children(dialog) : std::vector<HWND>())
            if (ClassOf(child) == L"Button" && TitleOf(child) == text)
                return SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED
                           ? Holding()
                           : NotHolding(Utf8FromWide(text) + " not checked");
        return NotHolding("no check box " + Utf8FromWide(text));
    }
};

struct TextBoxCondition : Condition {
    std::string text;
    explicit TextBoxCondition(const std::string &text) : text(text) {}
    Found Ask(DWORD left_ms) override
    {
        const HWND settings = Named(Window::Settings);
        if (settings == nullptr)
            return NotHolding("no settings dialog");
        const Found boxes = AskProbe("textboxes", {Utf8FromWide(TitleOf(settings))}, left_ms);
        if (!boxes.holds)
            return boxes;
        std::string holds; // the first box's line: "RECT\tTEXT"
        const std::vector<std::string> lines = Lines(boxes.text);
        if (lines.empty() || lines[0].find('\t') == std::string::npos)
            return NotHolding("no text box in the probe's answer: " + boxes.text);
        holds = lines[0].substr(lines[0].find('\t') + 1);
        return holds == text ? Holding() : NotHolding("the text box holds \"" + holds + "\"");
    }
};

struct ProbeDoneCondition : Condition {
    std::string verb, word;
    ProbeDoneCondition(const std::string &verb, const std::string &word) : verb(verb), word(word) {}
    Found Ask(DWORD left_ms) override { return AskProbe(verb, {word}, left_ms); }
};

// The probe's log, its whole lines; false, with what is wrong in `error`.
bool LoggedArrivals(std::vector<Interaction> &arrivals, std::string &error)
{
    std::string lines; // no file yet: nothing has reached the playback window
    for (const std::string &line : WholeLines(ProbeLogName))
        lines += line + "\n";
    if (!ParseArrivals(lines, arrivals, error)) {
        error = "the probe's log holds a line that is none: " + error;
        return false;
    }
    return true;
}

// The probe's log since the mark.
bool ArrivalsSinceMark(std::vector<Interaction> &arrivals, std::string &error)
{
    if (!LoggedArrivals(arrivals, error))
        return false;
    arrivals.erase(arrivals.begin(), arrivals.begin() + std::min(MarkedLines, arrivals.size()));
    return true;
}

struct ArrivedCondition : Condition {
    const ExpectedArrivals &table;
    explicit ArrivedCondition(const ExpectedArrivals &table) : table(table)
    {
        if (&table != &arrivals::nothing && !HasRequiredEntry(table))
            Fail(std::string("the table ") + table.name + " has no entry that must arrive: an empty log would pass it");
    }
    bool SaysWhatHappened() const override { return HasRequiredEntry(table); }
    // The log first, and only when it agrees the probe's status: what it counts (hooks lost,
    // lines lost) never goes back, so that watching now is watching all along.
    Found Ask(DWORD left_ms) override
    {
        std::vector<Interaction> arrivals;
        std::string error;
        if (!ArrivalsSinceMark(arrivals, error))
            return NotHolding(error);
        const std::string mismatch = Mismatch(arrivals, table.arrivals);
        if (!mismatch.empty())
            return NotHolding(std::string("not ") + table.name + " (" + table.what + ")" + ": " + mismatch);
        const Found status = AskProbe("status", {}, left_ms);
        return status.holds ? Holding() : NotHolding("the probe is not watching: " + status.seen);
    }
};

struct ArrivedAmongCondition : Condition {
    Interaction entry;
    explicit ArrivedAmongCondition(const Interaction &entry) : entry(entry) {}
    Found Ask(DWORD) override
    {
        std::vector<Interaction> arrivals;
        std::string error;
        if (!ArrivalsSinceMark(arrivals, error))
            return NotHolding(error);
        for (const Interaction &arrival : arrivals)
            if (Matches(arrival, entry))
                return Holding();
        std::string seen;
        for (const Interaction &arrival : arrivals)
            seen += "\n    " + Describe(arrival);
        return NotHolding("no " + Describe(entry) + " since the mark" + (seen.empty() ? ": nothing arrived" : ", only:" + seen));
    }
};

Found Watch(double seconds, std::initializer_list<Cond> conditions, bool hold)
{
    bool telling = false;
    for (const Cond &condition : conditions)
        telling = telling || condition->SaysWhatHappened();
    if (!telling)
        Fail("a wait or hold whose conditions all hold where nothing happens (nothing arrived): "
             "it needs one of what the editor itself did");
    const DWORD length_ms = static_cast<DWORD>(seconds * 1000 + 0.5);
    const DWORD start = GetTickCount();
    char length[32];
    snprintf(length, sizeof length, "%g", seconds);
    for (;;) {
        const DWORD waited = GetTickCount() - start;
        // What the probe is given to answer: the time left, but a second at least, so that a
        // wait's last asking may take it past its deadline by that at most.
        const DWORD left_ms = std::max<DWORD>(waited < length_ms ? length_ms - waited : 0, 1000);
        bool all = true, lost = false;
        std::string seen;
        Found last;
        for (const Cond &condition : conditions) {
            last = condition->Ask(left_ms);
            all = all && last.holds;
            lost = lost || (!last.holds && condition->Lost());
            seen += (seen.empty() ? "" : "; ") + ("[" + condition->name + "] ") +
                    (last.holds ? "holds" : "does not hold: " + last.seen);
        }
        if (!hold && lost)
            return NotHolding("after " + std::to_string(waited) + " ms, a condition that can no longer hold: " + seen);
        if (!hold && all)
            return last;
        if (hold && !all)
            return NotHolding("after " + std::to_string(waited) + " ms of " + std::string(length) + " s: " + seen);
        if (GetTickCount() - start >= length_ms)
            return hold ? last
                        : NotHolding((length_ms == 0 ? std::string("not now") : "not within " + std::string(length) + " s") +
                                     "; last seen: " + seen);
        // Most of what a test waits for comes within a tenth of a second of what it did: asked
        // again every fiftieth of a second for the first fifth, then every tenth.
        Sleep(waited < 200 ? 20 : 100);
    }
}

} // namespace

Found Wait(double seconds, std::initializer_list<Cond> conditions, Caller caller)
{
    const Step step(caller);
    return Watch(seconds, conditions, false);
}

Found Hold(double seconds, std::initializer_list<Cond> conditions, Caller caller)
{
    const Step step(caller);
    return Watch(seconds, conditions, true);
}

Found Now(std::initializer_list<Cond> conditions, Caller caller)
{
    const Step step(caller);
    return Watch(0, conditions, false);
}

namespace {

// The condition KIND, made of the ARGUMENTS, under the name its waits' reports give it.
template <class Kind, class... Arguments> Cond Make(std::string name, Arguments... arguments)
{
    const std::shared_ptr<Kind> condition = std::make_shared<Kind>(arguments...);
    condition->name = std::move(name);
    return condition;
}

std::string Frame(unsigned frame) { return std::to_string(frame); }

} // namespace

Cond Shown(Window window)
{
    return Make<ShownCondition>(std::string("the ") + NameOf(window) + " window shown", window, true);
}
Cond Gone(Window window)
{
    return Make<ShownCondition>(std::string("the ") + NameOf(window) + " window gone or hidden", window, false);
}
Cond Foreground(Window window)
{
    return Make<ForegroundCondition>(std::string("the ") + NameOf(window) + " window in the foreground", window);
}
Cond KeyboardFocusOn(HWND control)
{
    return Make<KeyboardFocusCondition>("the keyboard focus on the " + Utf8FromWide(ClassOf(control)), control);
}
Cond FilterHidden(const std::string &title)
{
    return Make<FilterHiddenCondition>("the filter window " + title + " there, hidden", title);
}
Cond FrameIs(unsigned frame)
{
    return Make<FrameCondition>("the playback window at frame " + Frame(frame), FrameCondition::Is, false, frame);
}
Cond FrameAfter(unsigned frame)
{
    return Make<FrameCondition>("the playback window past frame " + Frame(frame), FrameCondition::After, false, frame);
}
Cond FrameBelow(unsigned frame)
{
    return Make<FrameCondition>("the playback window below frame " + Frame(frame), FrameCondition::Below, false, frame);
}
Cond FrameNeverBelow(unsigned frame)
{
    return Make<FrameNeverBelowCondition>("the playback window never below frame " + Frame(frame) + " since the press",
                                           frame);
}
Cond CursorIs(unsigned frame)
{
    return Make<FrameCondition>("the cursor at frame " + Frame(frame), FrameCondition::Is, true, frame);
}
Cond CursorAfter(unsigned frame)
{
    return Make<FrameCondition>("the cursor past frame " + Frame(frame), FrameCondition::After, true, frame);
}
Cond PausedBetween(unsigned low)
{
    return Make<PausedBetweenCondition>("the playback window's frame held past " + Frame(low) + ", before the last",
                                         low);
}
Cond ProjectOpen() { return Make<ProjectOpenCondition>("a project of 拡張編集 open"); }
Cond FramesBetween(unsigned low, unsigned high)
{
    return Make<FramesCondition>("the project " + Frame(low) + " to " + Frame(high) + " frames long", low, high);
}
Cond ArrivedAmong(const Interaction &entry)
{
    return Make<ArrivedAmongCondition>(Describe(entry) + " among the arrivals since the mark", entry);
}
Cond FilterShownThenHidden(const std::string &title)
{
    return Make<FilterShownThenHiddenCondition>("the filter window " + title + " shown, then hidden", title);
}
Cond PopupItem(const std::string &item)
{
    return Make<PopupItemCondition>("the menu open now has " + item, item);
}
Cond RowSelected(const std::string &row, const std::string &key)
{
    return Make<RowCondition>("the row " + row + " selected, showing \"" + key + "\"", row, key, true);
}
Cond RowShows(const std::string &row, const std::string &key)
{
    return Make<RowCondition>("the row " + row + " showing \"" + key + "\"", row, key, false);
}
Cond DialogSays(const std::vector<std::string> &lines)
{
    std::string said;
    for (const std::string &line : lines)
        said += (said.empty() ? "" : " / ") + line;
    return Make<DialogSaysCondition>("a dialog saying 「" + said + "」", lines);
}
Cond Checked(const std::string &text) { return Make<CheckedCondition>(text + " checked", text); }
Cond TextBoxHolds(const std::string &text)
{
    return Make<TextBoxCondition>("the text box holding 「" + text + "」", text);
}
Cond Arrived(const ExpectedArrivals &table, Caller caller)
{
    const Step step(caller);
    return Make<ArrivedCondition>(std::string(table.name) + " arrived since the mark", std::cref(table));
}
Cond ProbeAnswersDone(const std::string &verb, const std::string &word)
{
    return Make<ProbeDoneCondition>("the probe's " + verb + " " + word + " done", verb, word);
}

Found ArrivedOnly(const ExpectedArrivals &table, Caller caller)
{
    const Step step(caller);
    const Found arrived = Wait(5, {Arrived(table)});
    if (!arrived.holds)
        return arrived;
    const Found held = Hold(0.3, {Arrived(table)});
    return held.holds ? held : NotHolding("it arrived, then more: " + held.seen);
}

std::string ShownDialogTitle()
{
    const HWND dialog = Named(Window::Dialog);
    return dialog ? Utf8FromWide(TitleOf(dialog)) : "";
}

void MarkArrivals(Caller caller)
{
    const Step step(caller);
    std::vector<Interaction> arrivals;
    std::string error;
    if (!LoggedArrivals(arrivals, error))
        Fail("cannot mark the probe's log: " + error);
    MarkedLines = arrivals.size();
}

std::string ArrivalsText()
{
    std::vector<Interaction> arrivals;
    std::string error;
    if (!LoggedArrivals(arrivals, error))
        return error;
    std::string text;
    for (size_t i = 0; i < arrivals.size(); ++i) {
        if (i == MarkedLines && MarkedLines > 0)
            text += "    (marked here: what came before is left out)\n";
        text += "    " + std::to_string(i + 1) + ". " + Describe(arrivals[i]) + "\n";
    }
    return text;
}
