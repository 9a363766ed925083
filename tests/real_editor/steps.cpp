#include "steps.h"


#include <algorithm>

#include "harness.h"
#include "desktop.h"
#include "probe_protocol.h"
#include "session.h"
#include "text.h"

namespace {

// Places on 拡張編集 0.92's timeline, in pixels of its client area, as it opens at its default
// size (docs/exedit.png): the layer names take the first 64 pixels of each row, the time ruler
// and the scroll bar above the layers the first 44, and a layer is 30 pixels high.
const int TimelineLayerStart = 68; // just right of the layer names: the start of the project
const int TimelineLayer1Middle = 59;

RECT RectFrom(const std::string &what, const std::string &text)
{
    RECT rect;
    if (!ParseRect(text, rect))
        Fail(what + " is nowhere to click: \"" + text + "\"");
    return rect;
}

// Waits, within 10 s, for a dialog to show, and gives its title.
std::string RequireDialog()
{
    return Require("a dialog shown", Wait(10, {Shown(Window::Dialog)})).text;
}

} // namespace

RECT RequireWorkArea(Caller caller)
{
    const Step step(caller);
    RECT area;
    if (!WorkArea(area))
        Fail("the screen's work area asked (SystemParametersInfo): error " + std::to_string(GetLastError()));
    return area;
}

unsigned PlayedThenPaused(const Stroke &key, Caller caller)
{
    const Step step(caller);
    const std::string name = StrokeName(key);
    Press({key});
    Require(name + " plays", Wait(10, {FrameAfter(5)}));
    Press({key});
    const unsigned held = Require(name + " again pauses: the frame holds past 5, before the last",
                                  Wait(10, {PausedBetween(5)})).frame;
    Require("and holds the frame, " + std::to_string(held), Hold(1, {FrameIs(held)}));
    return held;
}

unsigned PlayedOn(const Stroke &key, unsigned held, Caller caller)
{
    const Step step(caller);
    const std::string name = StrokeName(key);
    const Cond never_below = FrameNeverBelow(held); // watching from before the press
    Press({key});
    const unsigned passed = Require(name + " again plays on from there: past the frame it paused at, never below it",
                                    Wait(10, {never_below, FrameAfter(held)})).frame;
    return Require("and goes on playing, still never below it", Wait(3, {never_below, FrameAfter(passed)})).frame;
}

void MenuInvoke(const std::string &path, Caller caller)
{
    const Step step(caller);
    const std::string posted = Require(path + " chosen", AskProbe("invoke", {path})).text;
    const size_t mark = posted.find_last_of(' ');
    if (posted.rfind("posted ", 0) != 0 || mark == std::string::npos)
        Fail("the probe did not post " + path + "'s command: " + posted);
    Require("and the editor took it", Wait(10, {ProbeAnswersDone("taken", WithoutLineEnd(posted.substr(mark + 1)))}));
}

std::string MenuItems(const std::string &path, Caller caller)
{
    const Step step(caller);
    return Require("the menu " + path + " read", AskProbe("menu", {path})).text;
}

std::vector<std::string> MenuTexts(const std::string &path, Caller caller)
{
    const Step step(caller);
    std::vector<std::string> texts;
    for (const std::string &line : Lines(MenuItems(path)))
        texts.push_back(line.substr(0, line.find('\t')));
    return texts;
}

void ClickWindow(Window window, unsigned x, unsigned y, Button button, Caller caller)
{
    const Step step(caller);
    const HWND found = Named(window);
    RECT client;
    if (found == nullptr || !GetClientRect(found, &client))
        Fail(std::string("no window ") + NameOf(window) + " to click");
    POINT point{static_cast<LONG>(client.right * x / 100), static_cast<LONG>(client.bottom * y / 100)};
    ClientToScreen(found, &point);
    ClickAt(point, button, found);
}

void PopupClick(const std::string &item, Caller caller)
{
    const Step step(caller);
    ClickIn(Require("the menu open now has " + item, Wait(5, {PopupItem(item)})).rect);
}

void PlaybackBesideMain(Caller caller)
{
    const Step step(caller);
    if (!Now({Shown(Window::Playback)}).holds) {
        MenuInvoke("表示/再生ウィンドウの表示");
        Require("the playback window shown", Wait(10, {Shown(Window::Playback)}));
    }
    RECT main, playback;
    if (!GetWindowRect(Named(Window::Main), &main) || !GetWindowRect(Named(Window::Playback), &playback))
        Fail("cannot measure the main window and the playback window");
    const RECT screen = RequireWorkArea();
    // To the right of the main window where the screen has room, otherwise below it.
    const LONG width = playback.right - playback.left, height = playback.bottom - playback.top;
    POINT at{main.right + 8, main.top};
    if (at.x + width > screen.right)
        at = {main.left, main.bottom + 8};
    at.x = std::max(screen.left, std::min(at.x, screen.right - width));
    at.y = std::max(screen.top, std::min(at.y, screen.bottom - height));
    if (!SetWindowPos(Named(Window::Playback), nullptr, at.x, at.y, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        Fail("cannot move the playback window");
}

void FocusMain(Caller caller)
{
    const Step step(caller);
    ClickWindow(Window::Main, 50, 40);
    Require("the main window's picture clicked: the main window has the focus",
           Wait(5, {Foreground(Window::Main)}));
}

void PressButton(const std::string &text, Caller caller)
{
    const Step step(caller);
    // Clicked once the dialog is up and active, as a user clicks it: a click that comes while
    // the menu that opened it still closes is lost.
    Require("the dialog in the foreground", Wait(5, {Foreground(Window::Dialog)}));
    const HWND dialog = Named(Window::Dialog);
    const std::wstring wide = WideFromUtf8(text);
    for (HWND child : dialog ? Children(dialog) : std::vector<HWND>()) {
        RECT rect;
        if (ClassOf(child) == L"Button" && TitleOf(child) == wide && GetWindowRect(child, &rect)) {
            // A dialog taller than the screen (the system settings on 1024 x 768) is moved up
            // until the button shows, as a user moves it.
            const RECT work = RequireWorkArea();
            if (rect.bottom > work.bottom) {
                RECT frame;
                GetWindowRect(dialog, &frame);
                const LONG up = rect.bottom - work.bottom + 8;
                if (!SetWindowPos(dialog, nullptr, frame.left, frame.top - up, 0, 0,
                                  SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) ||
                    !GetWindowRect(child, &rect))
                    Fail("the dialog, its button " + text + " below the screen, cannot be moved up (error " +
                         std::to_string(GetLastError()) + ")");
                Say("the dialog moved up " + std::to_string(up) + " pixels: its button " + text +
                    " lay below the screen's work area");
            }
            // A check box is clicked on its box, at its left, not on its text.
            if ((GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX)
                rect.right = rect.left + (rect.bottom - rect.top);
            ClickIn(rect, Button::Left, child);
            return;
        }
    }
    Fail("no button " + text + " in the dialog shown");
}

void DialogOk(const std::string &what, Caller caller)
{
    const Step step(caller);
    PressButton("OK");
    Require(what + " closed with OK", Wait(10, {Gone(Window::Dialog)}));
}

void DialogCancel(const std::string &what, Caller caller)
{
    const Step step(caller);
    const HWND dialog = Named(Window::Dialog);
    if (dialog == nullptr || !PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0))
        Fail("no dialog to cancel: " + what);
    Require(what + " closed with キャンセル", Wait(10, {Gone(Window::Dialog)}));
}

std::vector<std::string> DialogTexts(Caller caller)
{
    const Step step(caller);
    const HWND dialog = Named(Window::Dialog);
    if (dialog == nullptr)
        Fail("no dialog to read");
    std::vector<std::string> texts;
    for (HWND child : Children(dialog)) {
        const std::string text = Utf8FromWide(TitleOf(child));
        if (!text.empty())
            texts.push_back(text);
    }
    return texts;
}

std::vector<std::string> ShortcutRows(const std::vector<std::string> &texts, Caller caller)
{
    const Step step(caller);
    MenuInvoke("ファイル/環境設定/ショートカットキーの設定");
    const std::string title = RequireDialog();
    std::vector<std::string> rows;
    for (std::string row : Lines(Require("the shortcut-key dialog's rows read", AskProbe("rows", {title})).text)) {
        const size_t tab = row.find('\t');
        if (tab != std::string::npos)
            row.replace(tab, 1, " = ");
        row.erase(row.find_last_not_of(' ') + 1);
        bool wanted = texts.empty();
        for (const std::string &text : texts)
            wanted = wanted || row.find(text) != std::string::npos;
        if (wanted)
            rows.push_back(row);
    }
    return rows;
}

void ShortcutRowsAre(const std::string &what, const std::vector<std::string> &texts,
                      const std::vector<std::string> &rows, Caller caller)
{
    const Step step(caller);
    const std::vector<std::string> got = ShortcutRows(texts);
    std::string expected_text, got_text;
    for (const std::string &row : rows)
        expected_text += "\n    " + row;
    for (const std::string &row : got)
        got_text += "\n    " + row.substr(2);
    bool same = got.size() == rows.size();
    for (size_t i = 0; same && i < rows.size(); ++i)
        same = got[i] == "  " + rows[i];
    Expect(what, same ? Holding() : NotHolding("the rows are:" + got_text + "\n  not:" + expected_text));
    DialogCancel("the shortcut-key dialog");
}

namespace {

// The row selected in the shortcut-key dialog, open: gives the dialog's title.
std::string ShortcutRowSelected(const std::string &row)
{
    const HWND dialog = Named(Window::Dialog);
    if (dialog == nullptr)
        Fail("no shortcut-key dialog");
    const std::string title = Utf8FromWide(TitleOf(dialog));
    Require("the row " + row + " selected", AskProbe("select", {title, row}));
    return title;
}

// The key clicked in the list of keys of the dialog TITLE: the row selected then shows SHOWN.
void ShortcutKeyClicked(const std::string &title, const std::string &row, const std::string &key,
                        const std::string &shown)
{
    ClickIn(RectFrom(key, Require("the key " + key + " in the list of keys", AskProbe("choice", {title, key})).text));
    Require("the key " + key + " clicked: " + row + " shows " + (shown.empty() ? "none" : shown),
           Wait(5, {RowSelected(row, shown)}));
}

} // namespace

void ShortcutSet(const std::string &row, const std::string &key, Caller caller)
{
    const Step step(caller);
    const std::string title = ShortcutRowSelected(row);
    ShortcutKeyClicked(title, row, key, key == "なし" ? "" : key);
}

void ShortcutSetShifted(const std::string &row, const std::string &key, const std::string &shown, Caller caller)
{
    const Step step(caller);
    const std::string title = ShortcutRowSelected(row);
    // Ticked once the row is selected, which sets the boxes to its own key's (none ticked for
    // a row without a key).
    PressButton("Shift");
    Require("the Shift box ticked", Wait(5, {Checked("Shift")}));
    ShortcutKeyClicked(title, row, key, shown);
}

void ShortcutGiven(const std::string &row, const std::string &key, Caller caller)
{
    const Step step(caller);
    ShortcutRows();
    ShortcutSet(row, key);
    DialogOk("the shortcut-key dialog");
}

void ExeditNewProject(Caller caller)
{
    const Step step(caller);
    MenuInvoke("設定/拡張編集の設定");
    Require("the timeline shown", Wait(10, {Shown(Window::Timeline)}));
    ClickWindow(Window::Timeline, 50, 60, Button::Right);
    PopupClick("新規プロジェクトの作成");
    RequireDialog();
    DialogOk("the dialog 新規プロジェクトの作成");
}

unsigned ExeditProject(Caller caller)
{
    const Step step(caller);
    ExeditNewProject();
    // The video dropped on layer 1, at its start, once the timeline's title shows the project:
    // the probe finds the timeline by its title, which changes as the project opens, a moment
    // after the main window's (a drop made by the title before was lost, the layer left empty).
    // The video is on the timeline once the project is as long as it.
    const std::string timeline = Require("the project open", Wait(10, {ProjectOpen()})).text;
    Require("the video dropped on layer 1",
           AskProbe("drop", {timeline, std::to_string(TimelineLayerStart) + " " + std::to_string(TimelineLayer1Middle),
                             Utf8FromWide(VideoFile())}));
    // The project's 30 frames a second (新規プロジェクトの作成's own) hold the video's length in
    // three times its frames, from where it was dropped, a few frames in.
    const unsigned length = TestVideoFrames * 30 / TestVideoRate;
    Require("the video on the timeline: the project as long as it, " + std::to_string(length) +
               " frames at 30 a second, and at most a second more from where it was dropped",
           Wait(10, {FramesBetween(length, length + 30)}));
    PlaybackBesideMain();
    ClickWindow(Window::Timeline, 15, 85); // an empty layer, near the start
    const unsigned cursor = Require("the timeline clicked: its cursor there", Wait(10, {CursorAfter(1)})).frame;
    Say("the cursor at frame " + std::to_string(cursor));
    return cursor;
}

void ExeditTextObject(Caller caller)
{
    const Step step(caller);
    ExeditNewProject();
    Require("the project open", Wait(10, {ProjectOpen()}));
    ClickWindow(Window::Timeline, 30, 40, Button::Right);
    PopupClick("メディアオブジェクトの追加");
    PopupClick("テキスト");
    Require("the テキスト object's settings dialog shown", Wait(10, {Shown(Window::Settings)}));
}
