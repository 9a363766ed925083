// The steps that tests in the real editor share: the ways through the editor's menus, dialogs
// and windows a user takes, each checking, with Require, what it needs on the way.
#pragma once

#include <string>
#include <vector>

#include "desktop.h"

// The menu item at PATH ("表示/再生ウィンドウの表示") chosen, as the probe posts its command.
void MenuInvoke(const std::string &path, Caller caller = Here());
// The items of the menu at PATH: their texts.
std::vector<std::string> MenuTexts(const std::string &path, Caller caller = Here());
// The items of the menu at PATH: "TEXT\tID\tSTATE" a line.
std::string MenuItems(const std::string &path, Caller caller = Here());

// A click at X, Y hundredths of the window's client area. The caller waits for what it does.
void ClickWindow(Window window, unsigned x, unsigned y, Button button = Button::Left, Caller caller = Here());
// The item ITEM of the menu open now (a shortcut menu, or one of the menu bar's) clicked, once
// it is open.
void PopupClick(const std::string &item, Caller caller = Here());

// The playback window shown, beside the main window rather than over it, on the screen.
void PlaybackBesideMain(Caller caller = Here());
// The main window's picture clicked: the keys go to the main window.
void FocusMain(Caller caller = Here());

// The dialog shown now (WHAT, for the report) closed with OK, or with キャンセル.
void DialogOk(const std::string &what, Caller caller = Here());
void DialogCancel(const std::string &what, Caller caller = Here());
// The dialog's button or check box TEXT clicked.
void PressButton(const std::string &text, Caller caller = Here());
// The texts of the dialog's controls that have one.
std::vector<std::string> DialogTexts(Caller caller = Here());

// The rows of the shortcut-key dialog, which it opens: "COMMAND = KEY" ("COMMAND =" for
// none), "* " before the selected row and "  " before the others; with TEXTS, only the rows
// that hold one of them.
std::vector<std::string> ShortcutRows(const std::vector<std::string> &texts = {}, Caller caller = Here());
// The shortcut-key dialog opened holds, among the rows with one of the texts, just ROWS, in
// their order, expected (Expect: a difference is recorded, and the test goes on); the dialog is
// then closed with キャンセル. Opening, reading and closing it are required.
void ShortcutRowsAre(const std::string &what, const std::vector<std::string> &texts,
                      const std::vector<std::string> &rows, Caller caller = Here());
// In the shortcut-key dialog, open, the row given the key as a user gives it: the row
// selected, then the key clicked in the list of keys (なし, its first: the row then shows none).
void ShortcutSet(const std::string &row, const std::string &key, Caller caller = Here());
// The same with the dialog's Shift box ticked before the key is clicked: the row then shows
// SHOWN, the key as the dialog writes it with Shift ("Sft+Space").
void ShortcutSetShifted(const std::string &row, const std::string &key, const std::string &shown, Caller caller = Here());
// The shortcut-key dialog opened, the row given the key, and OK.
void ShortcutGiven(const std::string &row, const std::string &key, Caller caller = Here());

// A new, empty project of 拡張編集: its timeline shown, 新規プロジェクトの作成 chosen from the
// timeline's own menu, its dialog confirmed.
void ExeditNewProject(Caller caller = Here());
// A project of 拡張編集 holding the test video on layer 1, the playback window shown beside the
// main window, and the timeline clicked near its start: the cursor there, the keys to the
// timeline. Gives the cursor's frame.
unsigned ExeditProject(Caller caller = Here());
// A テキスト object on a new project's timeline, added from the timeline's menu as a user adds
// one; its settings dialog shown.
void ExeditTextObject(Caller caller = Here());

// The screen's work area (desktop.h), or the test fails, saying why.
RECT RequireWorkArea(Caller caller = Here());

// The arrival tables (harness.h) that more than one test takes.
namespace arrivals {

inline const ExpectedArrivals play = {
    "play", "Space once: play or pause sent, the editor then plays",
    {SentFromEditorThread(editor::PLAYBACK_PLAY_PAUSE, 0),
     Optional(Posted(editor::PLAYBACK_PLAYS, 0))}};
inline const ExpectedArrivals play_pause = {
    "play_pause", "Space twice: it plays, then pauses",
    {SentFromEditorThread(editor::PLAYBACK_PLAY_PAUSE, 0),
     Optional(Posted(editor::PLAYBACK_PLAYS, 0)),
     SentFromEditorThread(editor::PLAYBACK_PLAY_PAUSE, 0),
     Optional(Posted(editor::PLAYBACK_PAUSES, 0))}};

} // namespace arrivals

// KEY pressed with the editor at rest: it plays past frame 5; pressed again, it pauses before
// the last frame, and the frame holds for a second. Gives that frame.
unsigned PlayedThenPaused(const Stroke &key, Caller caller = Here());
// KEY pressed with the editor paused at HELD: it plays on from there. The frame never falls
// below HELD from the press on, and passes it; then it goes on playing, still never below.
// A restart from frame 1 passes HELD within a second too, and fails. Gives the last frame seen.
unsigned PlayedOn(const Stroke &key, unsigned held, Caller caller = Here());
