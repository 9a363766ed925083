// What a test waits for in the editor, asked in this one process every tenth of a second (every
// fiftieth in the first fifth of a second):
// Wait(SECONDS, {CONDITION...}) until all hold, Hold(SECONDS, {CONDITION...}) for as long
// as all hold, Now({CONDITION...}) whether all hold now. Each gives a Found for Require: where
// they hold, what the last condition gives (a frame, a title, a place on the screen);
// otherwise each condition by its name, holding or not, with what it saw last.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "check.h"
#include "editor_windows.h"
#include "expected.h"

class Condition {
public:
    virtual ~Condition() = default;
    // Whether it holds now, what was seen, and its value. A condition that asks the probe
    // gives it at most `left_ms`, the time the wait has left (a second at least).
    virtual Found Ask(DWORD left_ms) = 0;
    // Whether it holds only where something happened: false for one that holds where nothing
    // does (nothing arrived). A wait or a hold needs one that does.
    virtual bool SaysWhatHappened() const { return true; }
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
