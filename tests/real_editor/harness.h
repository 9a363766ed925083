// The harness of the tests in the real editor. A test says what must hold in one way: every
// step that looks at the editor gives a Found, and a check, one line of the test's report,
// prints "FILE:LINE: ok: WHAT" or "FILE:LINE: FAILED: WHAT: what was seen" (or "todo", at a
// known difference). The lines go to standard output, in UTF-8, as the test runs.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

#include "editor.h"
#include "interaction.h"

// What a look at the editor found: whether what was asked holds, what was seen (the reason,
// when it does not), and what it gives when it does: a text (a title, a probe's reply), a frame,
// a place on the screen.
struct Found {
    bool holds = false;
    std::string seen;
    std::string text;
    unsigned frame = 0;
    RECT rect{};
};

inline Found Holding() { return {true}; }
inline Found HoldingText(std::string text) { return {true, "", std::move(text)}; }
inline Found HoldingFrame(unsigned frame) { return {true, "", "", frame}; }
inline Found HoldingRect(const RECT &rect) { return {true, "", "", 0, rect}; }
inline Found NotHolding(std::string seen) { return {false, std::move(seen)}; }

// A check made inside a shared step is reported at the test's own line first, then at the
// step's, "tests.cpp:LINE › steps.cpp:LINE: ok: WHAT", as Wine's winetest_push_context does
// (docs/real-editor.md shows a run's lines). A step takes the line it was called from as its
// last parameter, `Caller caller = Here()`, and holds a Step for as long as it runs.
// The line a shared step was called from.
typedef std::source_location Caller;
inline Caller Here(Caller caller = Caller::current()) { return caller; }

// For as long as it lives, the checks made are reported at its caller's line first.
class Step {
public:
    explicit Step(const Caller &caller);
    ~Step();
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;
};

// A difference known in one platform or setup, marked at the check it concerns, as Wine marks
// todo_wine and broken(): where it applies, the check is expected not to hold, and is reported
// "todo"; should it hold there, it fails as having unexpectedly passed, so that a difference
// that went away is seen. `applies` is the platform's or setup's test (InSetup("aviutl-1.10")).
struct Known {
    bool applies = false;
    const char *why = "";
};
inline Known KnownIn(bool applies, const char *why) { return {applies, why}; }

// As GoogleTest's ASSERT_* and EXPECT_*, Require ends the test at a failure. Expect records it
// and goes on, for an observation after which the test can still see more (a row of the
// shortcut-key dialog, a menu's texts).
// "ok: WHAT", giving what was found; or "FAILED: WHAT: SEEN", and the test ends. Where a known
// difference applies and the check does not hold: "todo: WHAT: SEEN (WHY)", and the test
// ends there, neither passed nor failed: "todo" (main.cpp), counted apart from the passed.
Found Require(const std::string &what, const Found &found, Known known = {},
              std::source_location where = std::source_location::current());
// The same, but a failure is recorded and the test goes on; true when it held.
bool Expect(const std::string &what, const Found &found, Known known = {},
            std::source_location where = std::source_location::current());

// Where a check made at WHERE now is reported: "tests.cpp:LINE › steps.cpp:LINE".
std::string CheckPlace(std::source_location where = std::source_location::current());

// "FAILED: WHAT", and the test ends.
[[noreturn]] void Fail(const std::string &what, std::source_location where = std::source_location::current());

// A line of the test's report that is no check: what a step did or found, indented.
void Say(const std::string &line);

// Thrown by Fail, and by Require at a known difference (`todo`): the test ends there, and a
// failed one keeps what a failure leaves.
struct TestFailed {
    std::string what;
    bool todo = false;
};

// The checks made so far, those that failed, and those that met a known difference.
struct CheckCount {
    int made = 0, failed = 0, todo = 0;
};
CheckCount Checks();
// A test ends with "N checks, M failed", then "passed: TEST" or "todo: TEST, ..." (main.cpp).
// "N checks, M failed" (", K todo").
std::string CheckSummary();

// For the tests of the tests' own checks: "ok: WHAT" when the step fails, saying SAYS (its
// failure is then not the test's, and is not printed as one); otherwise the test fails.
void RequireFailing(const std::string &what, void (*step)(), const std::string &says,
                   std::source_location where = std::source_location::current());

// What a failure adds below its line (what reached the playback window), set by the session.
void SetFailureDetails(std::string (*details)());

// What must reach the editor's playback window in the tests in the real editor, as named tables
// written as the stand-in tests write theirs (interaction.h); the condition Arrived
// (below) compares the probe's log with one. The tables more than one test takes are in
// steps.h; a test's own table stands beside it in tests.cpp.

struct ExpectedArrivals {
    const char *name;
    const char *what; // for a failure's message
    Sequence arrivals;
};

// WM_COMMAND COMMAND with LPARAM, sent to the playback window and received there on the editor's
// own thread before the send returned: the module's command, sent as the editor calls it.
inline Interaction SentFromEditorThread(WPARAM command, LPARAM lparam)
{
    Interaction entry = CommandSent(Role::Playback, command);
    entry.lparam = lparam;
    return entry;
}

// WM_COMMAND COMMAND with LPARAM, posted to the playback window (by the editor: the module only
// sends): an entry of the tables, and what a test may wait for (ArrivedAmong, below).
inline Interaction Posted(WPARAM command, LPARAM lparam)
{
    return {Did::Posted, Compared::Window | Compared::Message | Compared::Wparam | Compared::Lparam,
            Role::Playback, WM_COMMAND, command, lparam};
}

// WM_COMMAND COMMAND, posted to the playback window, whatever its lparam: the editor's playing
// from the current frame comes with an lparam of its own (its own command posts it, and
// 拡張編集's preview too).
inline Interaction PostedAnyLparam(WPARAM command)
{
    return {Did::Posted, Compared::Window | Compared::Message | Compared::Wparam, Role::Playback, WM_COMMAND,
            command};
}

// The entry, which may be missing, as Wine's tables write "optional" in the row itself: what the
// editor posts after the module's command is the editor's, not the module's; where it comes it
// may come, and what must not come is anything else.
inline Interaction Optional(Interaction entry)
{
    entry.compared |= Compared::Optional;
    return entry;
}

// Whether an empty log would fail the table.
inline bool HasRequiredEntry(const ExpectedArrivals &table)
{
    for (const Interaction &entry : table.arrivals)
        if (!Has(entry.compared, Compared::Optional))
            return true;
    return false;
}

namespace arrivals {

// Nothing at all: a table that an empty log passes, and so is asked for only together with what
// the editor itself did (below).
inline const ExpectedArrivals nothing = {"nothing", "nothing at all", {}};

} // namespace arrivals

// What a test waits for in the editor, asked in this one process every tenth of a second (every
// fiftieth in the first fifth of a second):
// Wait(SECONDS, {CONDITION...}) until all hold, Hold(SECONDS, {CONDITION...}) for as long
// as all hold, Now({CONDITION...}) whether all hold now. Each gives a Found for Require: where
// they hold, what the last condition gives (a frame, a title, a place on the screen);
// otherwise each condition by its name, holding or not, with what it saw last.

enum class Window; // the editor's windows by the tests' names (desktop.h)

class Condition {
public:
    virtual ~Condition() = default;
    // Whether it holds now, what was seen, and its value. A condition that asks the probe
    // gives it at most `left_ms`, the time the wait has left (a second at least).
    virtual Found Ask(DWORD left_ms) = 0;
    // Whether it holds only where something happened: false for one that holds where nothing
    // does (nothing arrived). A wait or a hold needs one that does.
    virtual bool SaysWhatHappened() const { return true; }
    // Whether it can never hold again, whatever happens (a frame below seen): a wait for it
    // ends at once.
    virtual bool Lost() const { return false; }
    std::string name; // what it holds, in the report of a wait or a hold that ends without it
};

typedef std::shared_ptr<Condition> Cond;

// Until all hold, at most SECONDS: holds as soon as they do.
Found Wait(double seconds, std::initializer_list<Cond> conditions, Caller caller = Here());
// All hold for SECONDS: fails as soon as one does not.
Found Hold(double seconds, std::initializer_list<Cond> conditions, Caller caller = Here());
// All hold now, asked once.
Found Now(std::initializer_list<Cond> conditions, Caller caller = Here());

Cond Shown(Window window);        // there and shown; its value is the title
Cond Gone(Window window);         // not there, or hidden
Cond Foreground(Window window);   // the foreground window
Cond KeyboardFocusOn(HWND control); // the keyboard focus of the editor's thread on the control
Cond FilterHidden(const std::string &title); // the filter window TITLE there, hidden
Cond FrameIs(unsigned frame);     // the playback window shows the frame
Cond FrameAfter(unsigned frame);  // ... one past it; its value is the frame
Cond FrameBelow(unsigned frame);  // ... one below it; its value is the frame
// The playback window never below FRAME from the condition's making on: the first frame below
// it that was seen is kept, and the condition holds no more. Made before a key is pressed, it
// sees a restart from frame 1. It holds where nothing happens, so a wait takes it beside a
// condition of what the editor did. Its value is the frame.
Cond FrameNeverBelow(unsigned frame);
Cond CursorIs(unsigned frame);    // the main window's title shows the frame
Cond CursorAfter(unsigned frame); // ... one past it; its value is the frame
// The playback window's frame held for half a second, past LOW and before the last: neither
// stopped at the start nor run out at the end. Its value is the frame.
Cond PausedBetween(unsigned low);
// A project of 拡張編集 open, in the main window's title and the timeline's, whose title is
// its value: the two change one after the other, and the probe finds the timeline by the second.
Cond ProjectOpen();
Cond FramesBetween(unsigned low, unsigned high); // the main window's title shows as many frames
// What reached the playback window since the log was last marked holds the entry, among others.
Cond ArrivedAmong(const Interaction &entry);
// Since the condition was made, the probe saw the filter window TITLE shown, and then hidden.
Cond FilterShownThenHidden(const std::string &title);
// The menu open now (a shortcut menu, or one of the menu bar's) has the item; its value is
// where it is on the screen.
Cond PopupItem(const std::string &item);
Cond RowSelected(const std::string &row, const std::string &key); // the dialog's list
Cond RowShows(const std::string &row, const std::string &key); // ... that row, selected or not
// The dialog shown now has a control (a message's text) whose lines are LINES; its value is the
// dialog's title.
Cond DialogSays(const std::vector<std::string> &lines);
Cond Checked(const std::string &text); // the dialog's check box
Cond TextBoxHolds(const std::string &text); // 拡張編集's settings dialog's first text box
// The probe's request VERB WORD is done (one that says whether something happened yet).
Cond ProbeAnswersDone(const std::string &verb, const std::string &word);
// What reached the playback window since the log was last marked (MarkArrivals) is the table,
// the probe watching all along. A table that an empty log would pass is refused, but for
// arrivals::nothing, which a wait or a hold takes only beside what the editor itself did.
Cond Arrived(const ExpectedArrivals &table, Caller caller = Here());

// The title of the dialog shown now, or empty at once when there is none.
std::string ShownDialogTitle();

// The table arrived, and nothing more for a while (0.3 s, some hundred times what the editor
// takes to handle its queue): waited for at most five, then held.
// (The module sends as the key comes, and the editor posts its own as it handles them.)
Found ArrivedOnly(const ExpectedArrivals &table, Caller caller = Here());

// Marks the probe's log: what arrived before is left out of every later comparison, as a
// test of Wine's flushes its message sequence between the phases it checks.
void MarkArrivals(Caller caller = Here());

// What reached the playback window, as the probe logged it, a line an arrival, the mark shown.
std::string ArrivalsText();

// The table of the tests in the real editor (tests.cpp): a test is its function and its row
// there. CTest's list (tests.txt) and the table of the tests in the developers' guide are
// written from the rows (editor-tests --costs and --table, by lists-agree --write).

// What a test needs beside the editor and the module.
enum class Needs {
    EditorAlone,
    Exedit, // 拡張編集 (POKORAN_EXEDIT): skipped without it
};

struct EditorTest {
    const char *name; // lower-case letters, digits and "_"
    Needs needs;
    void (*run)();
    const char *description; // one line, Markdown, for the table of the tests
    unsigned cost; // the seconds it takes here: CTest starts the costliest first
};

const std::vector<EditorTest> &EditorTests();
