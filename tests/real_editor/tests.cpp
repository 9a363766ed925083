// The tests in the real editor. Each starts the editor from a fresh folder (no aviutl.ini), with
// pokoran.auf in plugins\ unless it says otherwise, and says what holds, a line each, as it goes.
// A test that has 拡張編集 says so in the table at the end, and only such a test may start it.
#include "harness.h"

#include <stdio.h>

#include <algorithm>

#include "probe_protocol.h"
#include "session.h"
#include "steps.h"
#include "text.h"

namespace {

// A row of one of the editor's own commands, which a user gives a key of theirs.
const std::string UserRow = "[編集][基本機能][現在のフレーム番号をクリップボードにコピー]";
const std::string PlayPauseRow = "[編集][ポコラン][再生/一時停止]";
const std::string StopRow = "[編集][ポコラン][停止]";
const std::string PreviewRow = "[編集][拡張編集][現在のフレームからプレビュー再生]";
const std::string OwnPlayRow = "[編集][基本機能][現在のフレームから再生ウィンドウで再生/停止]";
const std::string ModuleRows = "[ポコラン]";
const std::string PreviewRows = "[現在のフレームからプレビュー再生]";

// The module's two rows of the shortcut-key dialog with their default keys, and without keys.
const std::vector<std::string> KeyedRows = {PlayPauseRow + " = Space", StopRow + " = Sft+Space"};
const std::vector<std::string> KeylessRows = {PlayPauseRow + " =", StopRow + " ="};

std::vector<std::string> Joined(std::vector<std::string> rows, const std::vector<std::string> &more)
{
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

std::string Listed(const std::vector<std::string> &texts)
{
    std::string listed;
    for (const std::string &text : texts)
        listed += text + ";";
    return listed;
}

bool Contains(const std::vector<std::string> &texts, const std::string &text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

Found FilterCount(size_t expected)
{
    std::string titles;
    const std::vector<HWND> filters = FilterWindows();
    for (HWND window : filters)
        titles += " " + Utf8FromWide(TitleOf(window));
    if (filters.size() == expected)
        return Holding();
    return NotHolding(std::to_string(filters.size()) + " filter windows:" + titles);
}

// The editor's windows right after it started: no dialog among them.
void RequireNoDialog(Caller caller = Here())
{
    const Step step(caller);
    for (HWND window : EditorWindows())
        if (ClassOf(window) == L"#32770" && IsWindowVisible(window))
            Fail("no dialog as the editor starts: it shows \"" + Utf8FromWide(TitleOf(window)) + "\"");
    Require("no dialog as the editor starts", Holding());
}

Found SameTexts(const std::vector<std::string> &got, const std::vector<std::string> &expected)
{
    return got == expected ? Holding() : NotHolding("got: " + Listed(got));
}

// The menu's items, as MenuItems gives them ("TEXT\tID\tSTATE"), hold TEXT enabled.
Found EnabledItem(const std::string &items, const std::string &text)
{
    std::string rest;
    if (KeyValue(items, text, "\t", rest) && rest.size() > 8 && rest.compare(rest.size() - 8, 8, "\tenabled") == 0)
        return Holding();
    return NotHolding("the items: " + items);
}

Found FileWritten(const std::wstring &path)
{
    std::string text;
    return ReadWhole(path, text) && !text.empty() ? Holding()
                                                  : NotHolding(Utf8FromWide(path) + " is missing or empty");
}

// The settings file has KEY=VALUE, that value whole.
Found FileHasSetting(const std::wstring &path, const std::string &key, const std::string &value)
{
    std::string text, found;
    if (!ReadWhole(path, text))
        return NotHolding(Utf8FromWide(path) + " cannot be read");
    if (!KeyValue(text, key, "=", found))
        return NotHolding(Utf8FromWide(path) + " has no line " + key + "=");
    return found == value ? Holding() : NotHolding(Utf8FromWide(path) + " has " + key + "=" + found);
}

// The line of その他 → プラグインフィルタ情報 that says the editor loaded the module.
const std::string ModuleInfoLine = "ポコラン ( pokoran.auf )";

// The lines of その他 → プラグインフィルタ情報, each said; the dialog then closed with its OK.
std::vector<std::string> PluginInfoLines(Caller caller = Here())
{
    const Step step(caller);
    MenuInvoke("その他/プラグインフィルタ情報");
    Require("プラグインフィルタ情報 shown", Wait(10, {Shown(Window::Dialog)}));
    std::vector<std::string> lines;
    for (const std::string &text : DialogTexts())
        for (const std::string &shown : Lines(text)) {
            Say(shown);
            lines.push_back(shown);
        }
    DialogOk("プラグインフィルタ情報");
    return lines;
}

// Whether the editor shows the module as loaded, each place it would, each expected: a filter
// window, 編集 → ポコラン, and its line of プラグインフィルタ情報.
void ModuleShown(const std::string &where, bool loaded, Caller caller = Here())
{
    const Step step(caller);
    Expect(where + (loaded ? ": one filter window" : ": no filter window"), FilterCount(loaded ? 1 : 0));
    const std::vector<std::string> edit = MenuTexts("編集");
    Expect(std::string(loaded ? "編集 holds" : "編集 has no") + " ポコラン",
           Contains(edit, "ポコラン") == loaded ? Holding() : NotHolding("編集 holds: " + Listed(edit)));
    const std::vector<std::string> info = PluginInfoLines();
    Expect(std::string(loaded ? "プラグインフィルタ情報 has the line" : "プラグインフィルタ情報 has no line") + " 「" +
               ModuleInfoLine + "」",
           Contains(info, ModuleInfoLine) == loaded ? Holding() : NotHolding("it has: " + Listed(info)));
}

void Startup()
{
    EditorStart();
    RequireNoDialog();
    Expect("exactly one filter window ポコラン", FilterCount(1));
    Require("the filter window ポコラン is hidden", Now({FilterHidden("ポコラン")}));
}

void StartupBaseline()
{
    EditorStart({.module_in = {}});
    RequireNoDialog();
    Expect("no filter window ポコラン without the module", FilterCount(0));
}

void ExeditStartup()
{
    EditorStart({.exedit = true});
    RequireNoDialog();
    Expect("exactly one filter window ポコラン", FilterCount(1));
    Require("the filter window ポコラン is hidden", Now({FilterHidden("ポコラン")}));
    Found timeline = NotHolding("no window 拡張編集 among the editor's");
    for (HWND window : EditorWindows())
        if (ClassOf(window) == L"AviUtl" && GetMenu(window) == nullptr && TitleOf(window) == TimelineTitle)
            timeline = Holding();
    Require("拡張編集's window is there", timeline);
}

void Menus()
{
    EditorStart();
    Expect("編集 → ポコラン holds 再生/一時停止, then 停止",
           SameTexts(MenuTexts("編集/ポコラン"), {"再生/一時停止", "停止"}));
    ShortcutRowsAre(PlayPauseRow + " has Space, " + StopRow + " has Sft+Space", {ModuleRows}, KeyedRows);
}

// The headline: Space plays, pauses, plays on from where it paused, pauses again; Shift+Space
// then stops, from the pause.
const ExpectedArrivals PlayPausePlayPauseStop = {
    "play_pause_play_pause_stop", "Space four times, then Shift+Space: it plays, pauses, plays on, pauses, stops",
    {SentFromEditorThread(editor::PLAYBACK_PLAY_PAUSE, 0),
     Optional(Posted(editor::PLAYBACK_PLAYS, 0)),
     SentFromEditorThread(editor::PLAYBACK_PLAY_PAUSE, 0),
     Optional(Posted(editor::PLAYBACK_PAUSES, 0)),
     SentFromEditorThread(editor::PLAYBACK_PLAY_PAUSE, 0),
     Optional(Posted(editor::PLAYBACK_PLAYS, 0)),
     SentFromEditorThread(editor::PLAYBACK_PLAY_PAUSE, 0),
     Optional(Posted(editor::PLAYBACK_PAUSES, 0)),
     SentFromEditorThread(editor::PLAYBACK_STOP, 0)}};

void Playback()
{
    EditorStart({}, {.video = true});
    PlaybackBesideMain();
    FocusMain();
    Require("the video is open at frame 1", Wait(10, {FrameIs(1)}));
    const unsigned held = PlayedThenPaused(key::Space);
    PlayedOn(key::Space, held);
    Press({key::Space});
    const unsigned paused = Require("Space pauses again, further on: the frame holds past " + std::to_string(held),
                                    Wait(10, {PausedBetween(held)})).frame;
    Press({key::ShiftSpace});
    Require("Shift+Space stops it, back at frame 1 from " + std::to_string(paused), Wait(10, {FrameIs(1)}));
    Require("sent to the editor's playback window from the editor's own thread: 105, 105, 105, 105, 101, lparam 0; "
           "nothing else but the editor's own posts",
           ArrivedOnly(PlayPausePlayPauseStop));
}

// Two copies of the module loaded (in the folders PLACES): two filters, TITLES, the commands
// twice, keys on the first pair only, and one Space one toggle.
void LoadedTwice(const std::vector<std::wstring> &places, const std::vector<std::string> &titles,
                 Caller caller = Here())
{
    const Step step(caller);
    EditorStart({.module_in = places}, {.video = true});
    Expect("two filters: " + Listed(titles), FilterCount(2));
    for (const std::string &title : titles)
        Require("the filter window " + title + " is hidden", Now({FilterHidden(title)}));
    Expect("編集 → ポコラン holds the commands twice",
           SameTexts(MenuTexts("編集/ポコラン"), {"再生/一時停止", "停止", "再生/一時停止", "停止"}));
    ShortcutRowsAre("only the first copy has the keys", {ModuleRows}, Joined(KeyedRows, KeylessRows));
    PlaybackBesideMain();
    FocusMain();
    Require("the video is open at frame 1", Wait(10, {FrameIs(1)}));
    Press({key::Space});
    const unsigned playing = Require("one Space starts playback", Wait(10, {FrameAfter(1)})).frame;
    Require("and it goes on playing", Wait(2, {FrameAfter(playing)}));
    Require("one command sent, by one copy", ArrivedOnly(arrivals::play));
}

void InstalledTwice() { LoadedTwice({L"plugins", L"."}, {"ポコラン", "ポコラン"}); }

void PluginsSubfolderTwice()
{
    LoadedTwice({L"plugins\\pokoran", L"plugins"}, {"ポコラン", "<pokoran>ポコラン"});
}

void PlaybackWindowClosed()
{
    EditorStart({}, {.video = true});
    FocusMain();
    Press({key::Space});
    Require("Space reaches the editor", ArrivedOnly(arrivals::play));
    MarkArrivals();
    Require("the main window stays at frame 1", Hold(2, {CursorIs(1)}));
    MenuInvoke("表示/再生ウィンドウの表示");
    Require("the playback window shown", Wait(10, {Shown(Window::Playback)}));
    Require("nothing played unseen: the playback window, shown, is at frame 1 and stays there, and is sent nothing",
           Hold(1, {FrameIs(1), Arrived(arrivals::nothing)}));
}

void PlaybackInMainWindow()
{
    EditorStart();
    MenuInvoke("ファイル/環境設定/システムの設定");
    Require("the system settings shown", Wait(10, {Shown(Window::Dialog)}));
    const std::string option = "再生ウィンドウの動画再生をメインウィンドウに表示する";
    PressButton(option);
    Require(option + " checked", Wait(5, {Checked(option)}));
    DialogOk("the system settings");
    EditorQuit();
    Require("the setting is saved", FileHasSetting(EditorFile(L"aviutl.ini"), "movieplaymain", "1"));
    EditorRestart({.video = true});
    FocusMain();
    // Playing in the main window, the editor shows the frame in the main window's title only
    // once it pauses; it tells its playback window to play (100) and to pause (102) itself.
    Press({key::Space});
    Require("Space has the editor play in the main window",
           Wait(5, {ArrivedAmong(Posted(editor::PLAYBACK_PLAYS, 0))}));
    Require("and it plays there for a second, the playback window closed", Hold(1, {Gone(Window::Playback)}));
    Press({key::Space});
    Require("Space again pauses it", Wait(5, {ArrivedAmong(Posted(editor::PLAYBACK_PAUSES, 0))}));
    Require("the main window shows a frame past 5", Wait(5, {CursorAfter(5)}));
    Require("by the module's command", ArrivedOnly(arrivals::play_pause));
}

// The editor's own keys, taken by its playback window: every post of the editor's is what the
// test shows, so none is optional.
const ExpectedArrivals EditorsOwnKeys = {
    "editors_own_keys", "the playback window's own keys and click: nothing sent, only the editor's posts",
    {Posted(editor::PLAYBACK_PLAY_PAUSE, 0),
     Posted(editor::PLAYBACK_PLAYS, 0),
     Posted(editor::PLAYBACK_PLAY_PAUSE, 0),
     Posted(editor::PLAYBACK_PAUSES, 0),
     Posted(editor::PLAYBACK_PLAY_PAUSE, 0),
     Posted(editor::PLAYBACK_PLAYS, 0),
     Posted(editor::PLAYBACK_PLAY_PAUSE, 0),
     Posted(editor::PLAYBACK_PAUSES, 0)}};

void PlaybackWindowFocused()
{
    EditorStart({}, {.video = true});
    PlaybackBesideMain();
    ClickWindow(Window::Playback, 50, 40); // its picture: the playback window takes the focus, and plays
    Require("a click on the playback window's picture plays", Wait(10, {FrameAfter(1)}));
    Require("the playback window is in the foreground", Wait(5, {Foreground(Window::Playback)}));
    Press({key::Space});
    const unsigned first_held = Require("Space pauses", Wait(10, {PausedBetween(1)})).frame;
    Press({key::ShiftSpace});
    Require("Shift+Space plays on from " + std::to_string(first_held), Wait(10, {FrameAfter(first_held)}));
    Press({key::ShiftSpace});
    Require("Shift+Space pauses, not back at frame 1", Wait(10, {PausedBetween(first_held)}));
    Require("the editor's own keys: nothing from the module", ArrivedOnly(EditorsOwnKeys));
}

void QuitSavesSettings()
{
    EditorStart();
    ShortcutGiven(PlayPauseRow, "Enter");
    EditorQuit();
    Require("the editor wrote aviutl.ini", FileWritten(EditorFile(L"aviutl.ini")));
    Require("and the keys, in aviutl.key", FileWritten(EditorFile(L"aviutl.key")));
}

void PluginsSubfolder()
{
    EditorStart({.module_in = {L"plugins\\pokoran"}}, {.video = true});
    Expect("in plugins\\pokoran\\ the module loads: one filter", FilterCount(1));
    Require("named <pokoran>ポコラン, hidden", Now({FilterHidden("<pokoran>ポコラン")}));
    Require("its 設定 item is ポコランの設定 in 設定 → pokoran",
           EnabledItem(MenuItems("設定/pokoran"), "ポコランの設定"));
    ShortcutRowsAre("its commands, [編集][ポコラン][…], have Space and Sft+Space", {ModuleRows}, KeyedRows);
    PlaybackBesideMain();
    FocusMain();
    PlayedThenPaused(key::Space);
    Require("sent to the playback window: 105, 105", ArrivedOnly(arrivals::play_pause));
}

// The editor looks for plug-ins in plugins\ and in the folders one below it, no deeper.
void PluginsTwoBelow()
{
    EditorStart({.module_in = {L"plugins\\a\\b"}});
    ModuleShown("in plugins\\a\\b\\, two folders below plugins\\, the module is not loaded", false);
    EditorFolderAfresh();
    EditorStart({.module_in = {L"plugins\\a"}});
    ModuleShown("in plugins\\a\\, one below, it is", true);
    Require("named <a>ポコラン, hidden", Now({FilterHidden("<a>ポコラン")}));
}

void SettingsMenuItem()
{
    EditorStart();
    Require("設定 holds ポコランの設定", EnabledItem(MenuItems("設定"), "ポコランの設定"));
    // The editor shows the filter's window, then tells the module, which hides it: nothing but
    // the module hides it again.
    const Cond shown_then_hidden = FilterShownThenHidden("ポコラン");
    MenuInvoke("設定/ポコランの設定");
    Require("ポコランの設定 chosen: the filter window shown, then hidden by the module", Wait(2, {shown_then_hidden}));
    Require("no dialog, and the filter window stays hidden",
           Hold(1, {Gone(Window::Dialog), FilterHidden("ポコラン")}));
    Require("プラグインフィルタ情報 has the line 「ポコラン ( pokoran.auf )」: the name, not the information text",
           Contains(PluginInfoLines(), ModuleInfoLine) ? Holding() : NotHolding("no such line"));
}

void ExeditShortcuts()
{
    EditorStart({.exedit = true});
    ShortcutRowsAre("Space on [再生/一時停止], Sft+Space on [停止]; 拡張編集's 現在のフレームからプレビュー再生 loses Space",
                     {ModuleRows, PreviewRows}, Joined(KeyedRows, {PreviewRow + " ="}));
}

void ExeditShortcutsBaseline()
{
    EditorStart({.module_in = {}, .exedit = true});
    ShortcutRowsAre("without the module 拡張編集's 現在のフレームからプレビュー再生 has Space",
                     {ModuleRows, PreviewRows}, {PreviewRow + " = Space"});
}

const ExpectedArrivals PlayPausePlayStop = {
    "play_pause_play_stop", "Space three times, then Shift+Space",
    {SentFromEditorThread(editor::PLAYBACK_PLAY_PAUSE, 0),
     Optional(Posted(editor::PLAYBACK_PLAYS, 0)),
     SentFromEditorThread(editor::PLAYBACK_PLAY_PAUSE, 0),
     Optional(Posted(editor::PLAYBACK_PAUSES, 0)),
     SentFromEditorThread(editor::PLAYBACK_PLAY_PAUSE, 0),
     Optional(Posted(editor::PLAYBACK_PLAYS, 0)),
     SentFromEditorThread(editor::PLAYBACK_STOP, 0)}};

void ExeditPlayback()
{
    EditorStart({.exedit = true});
    ExeditProject();
    PlayedOn(key::Space, PlayedThenPaused(key::Space));
    Press({key::ShiftSpace});
    Require("Shift+Space stops, back at frame 1", Wait(10, {FrameIs(1)}));
    Require("each press one command, sent to the editor's playback window from the editor's own thread; "
           "nothing else but the editor's own posts",
           ArrivedOnly(PlayPausePlayStop));
}

// 拡張編集's own Space, three times: its three posts are what the test shows.
const ExpectedArrivals ExeditWithoutModule = {
    "exedit_without_module", "拡張編集's Space, three times, with no module: its posts only",
    {PostedAnyLparam(editor::PLAYBACK_FROM_CURRENT_FRAME),
     PostedAnyLparam(editor::PLAYBACK_FROM_CURRENT_FRAME),
     PostedAnyLparam(editor::PLAYBACK_FROM_CURRENT_FRAME)}};

void ExeditBaseline()
{
    EditorStart({.module_in = {}, .exedit = true});
    const unsigned cursor = ExeditProject();
    // Far enough from the cursor that the third Space's playing from the cursor again shows,
    // for three seconds, frames below this one.
    const unsigned distant = cursor + 30;
    Press({key::Space});
    Require("Space plays from the cursor", Wait(10, {FrameAfter(distant)}));
    Press({key::Space});
    const unsigned stopped = Require("Space again stops: the frame holds past " + std::to_string(distant) +
                                         ", before the last",
                                     Wait(10, {PausedBetween(distant)})).frame;
    Press({key::Space});
    const unsigned again = Require("a third Space starts again from the cursor (frame " + std::to_string(cursor) +
                                       "), not from " + std::to_string(stopped),
                                   Wait(3, {FrameBelow(stopped)})).frame;
    Require("and plays", Wait(3, {FrameAfter(again)}));
    Require("nothing from a module that is not there", ArrivedOnly(ExeditWithoutModule));
}

void ExeditChangedKeyKept()
{
    EditorStart({.exedit = true});
    ShortcutGiven(PlayPauseRow, "F9");
    EditorQuit();
    EditorRestart();
    ShortcutRowsAre("after a restart [再生/一時停止] has F9, [停止] Sft+Space, 現在のフレームからプレビュー再生 none",
                     {ModuleRows, PreviewRows},
                     {PlayPauseRow + " = F9", StopRow + " = Sft+Space", PreviewRow + " ="});
    ExeditProject();
    const unsigned held = PlayedThenPaused(key::F9);
    Press({key::Space});
    Require("Space, which no command has now, does nothing: the frame holds at " + std::to_string(held),
           Hold(1.5, {FrameIs(held)}));
    Require("sent: 105 for each F9, nothing for Space", ArrivedOnly(arrivals::play_pause));
}

// The user's own key, F9, given to one of the editor's commands and saved by quitting.
void UserKeySaved(Caller caller = Here())
{
    const Step step(caller);
    ShortcutGiven(UserRow, "F9");
    EditorQuit();
    Require("the user's keys are saved, in aviutl.key", FileWritten(EditorFile(L"aviutl.key")));
}

// Keys saved by the editor alone before the module came: its commands have no key, and Space
// and Shift+Space do nothing, until the user gives them keys in the dialog.
const ExpectedArrivals PlayStop = {
    "play_stop", "Space, then Shift+Space: it plays, then stops",
    {SentFromEditorThread(editor::PLAYBACK_PLAY_PAUSE, 0),
     Optional(Posted(editor::PLAYBACK_PLAYS, 0)),
     SentFromEditorThread(editor::PLAYBACK_STOP, 0)}};

void KeysSavedBefore()
{
    EditorStart({.module_in = {}});
    UserKeySaved();
    ModuleAdd(L"plugins");
    EditorRestart({.video = true});
    ShortcutRowsAre("with the module added, the saved keys hold: the module's commands get no key, the user's F9 stays",
                     {ModuleRows, UserRow}, Joined({UserRow + " = F9"}, KeylessRows));
    PlaybackBesideMain();
    FocusMain();
    Require("the video is open at frame 1", Wait(10, {FrameIs(1)}));
    Press({key::Space, key::ShiftSpace});
    Require("Space and Shift+Space, which no command has, do nothing: the frame holds at 1, and nothing "
           "reaches the playback window",
           Hold(1.5, {FrameIs(1), Arrived(arrivals::nothing)}));
    MarkArrivals();
    // Both given their keys again, as a user gives them: Sft+Space is Space with the dialog's
    // Shift box ticked.
    ShortcutRows();
    ShortcutSet(PlayPauseRow, "Space");
    ShortcutSetShifted(StopRow, "Space", "Sft+Space");
    DialogOk("the shortcut-key dialog");
    ShortcutRowsAre("given in the dialog: Space on [再生/一時停止], Sft+Space on [停止]", {ModuleRows}, KeyedRows);
    FocusMain();
    Press({key::Space});
    Require("now Space plays", Wait(10, {FrameAfter(5)}));
    Press({key::ShiftSpace});
    Require("and Shift+Space stops it, back at frame 1", Wait(10, {FrameIs(1)}));
    Require("sent to the playback window: 105, then 101", ArrivedOnly(PlayStop));
}

void ExeditKeysSavedBefore()
{
    EditorStart({.module_in = {}, .exedit = true});
    UserKeySaved();
    ModuleAdd(L"plugins");
    EditorRestart();
    ShortcutRowsAre("with the module added, the saved keys hold: 現在のフレームからプレビュー再生 keeps Space, "
                     "the module's commands get no key, the user's F9 stays",
                     {ModuleRows, PreviewRows, UserRow},
                     Joined(Joined({UserRow + " = F9"}, KeylessRows), {PreviewRow + " = Space"}));
    EditorQuit();
    ModuleRemove(L"plugins");
    EditorRestart();
    ShortcutRowsAre("with the module removed again: 現在のフレームからプレビュー再生 has Space, the user's F9 stays",
                     {ModuleRows, PreviewRows, UserRow}, {UserRow + " = F9", PreviewRow + " = Space"});
}

// Keys saved before the module came, with 拡張編集: 現在のフレームからプレビュー再生 keeps Space.
// Space given to [再生/一時停止] in the dialog is not taken off it: the editor refuses OK,
// naming both, until that row is given なし; then Space is the module's.
void ExeditSpaceGiven()
{
    EditorStart({.module_in = {}, .exedit = true});
    UserKeySaved();
    ModuleAdd(L"plugins");
    EditorRestart();
    ShortcutRows();
    ShortcutSet(PlayPauseRow, "Space");
    PressButton("OK");
    const std::string message_title =
        Require("OK refused: the editor says that two commands have one key, and names them",
               Wait(5, {DialogSays({"複数の操作が同じショートカットキーに割り当てられています", "", PreviewRow,
                                    PlayPauseRow})})).text;
    Say("the message's title: " + message_title);
    PressButton("OK");
    Require("the message's OK: the shortcut-key dialog again, Space on both rows",
           Wait(5, {RowShows(PlayPauseRow, "Space"), RowShows(PreviewRow, "Space")}));
    ShortcutSet(PreviewRow, "なし");
    DialogOk("the shortcut-key dialog");
    ShortcutRowsAre("Space on [再生/一時停止], none on 現在のフレームからプレビュー再生", {ModuleRows, PreviewRows},
                     {PlayPauseRow + " = Space", StopRow + " =", PreviewRow + " ="});
    ExeditProject();
    PlayedThenPaused(key::Space);
    Require("by the module's command: 105, 105", ArrivedOnly(arrivals::play_pause));
}

void ExeditUninstalled()
{
    EditorStart({.exedit = true});
    UserKeySaved();
    ModuleRemove(L"plugins");
    EditorRestart();
    ShortcutRowsAre("keys saved while the module had Space, then the module removed: "
                     "現在のフレームからプレビュー再生 has no key, the user's F9 stays",
                     {ModuleRows, PreviewRows, UserRow}, {UserRow + " = F9", PreviewRow + " ="});
    ShortcutGiven(PreviewRow, "Space");
}

void ExeditTextBox()
{
    EditorStart({.exedit = true});
    ExeditTextObject();
    const HWND settings = Named(Window::Settings);
    // On a small screen (1024 x 768) the dialog opens under the main window and the timeline:
    // moved, as a user drags it, to the screen's right edge, in front, where they leave its text
    // box free; on any screen, so that every run clicks it in the same way.
    RECT frame;
    if (!GetWindowRect(settings, &frame))
        Fail("cannot measure the settings dialog (error " + std::to_string(GetLastError()) + ")");
    const RECT work = RequireWorkArea();
    if (!SetWindowPos(settings, HWND_TOP, work.right - (frame.right - frame.left), frame.top, 0, 0,
                      SWP_NOSIZE | SWP_NOACTIVATE))
        Fail("cannot move the settings dialog (error " + std::to_string(GetLastError()) + ")");
    Say("the settings dialog moved from " + std::to_string(frame.left) + " " + std::to_string(frame.top) +
        " to the screen's right edge, in front");
    const std::string boxes = Require("the settings dialog's text boxes",
                                     AskProbe("textboxes", {Utf8FromWide(TitleOf(settings))})).text;
    RECT box;
    if (!ParseRect(boxes.substr(0, boxes.find('\t')), box))
        Fail("no text box to click: " + boxes);
    HWND box_window = nullptr;
    for (HWND child : Children(settings)) {
        RECT rect;
        if (_wcsicmp(ClassOf(child).c_str(), L"Edit") == 0 && GetWindowRect(child, &rect) && EqualRect(&rect, &box))
            box_window = child;
    }
    if (box_window == nullptr)
        Fail("no text box of the settings dialog where the probe said it is: " + boxes);
    ClickIn(box, Button::Left, box_window);
    Require("the text box clicked: it has the keyboard focus", Wait(5, {KeyboardFocusOn(box_window)}));
    Press({key::Letter('a'), key::Space, key::Letter('b'), key::ShiftSpace, key::Letter('c')});
    Require("typed a, Space, b, Shift+Space, c: the text box holds 「a b c」", Wait(5, {TextBoxHolds("a b c")}));
    Require("and it goes on holding it, the playback window sent nothing",
           Hold(1, {TextBoxHolds("a b c"), Arrived(arrivals::nothing)}));
    MarkArrivals();
    ClickWindow(Window::Settings, 50, 2); // the dialog itself, above its controls
    Press({key::Space});
    Require("the settings dialog focused outside its text box: Space reaches the module",
           ArrivedOnly(arrivals::play));
    Require("and the text is as it was", Now({TextBoxHolds("a b c")}));
}

// The check every start makes of the host files: a plug-in among them that the editor did not
// load (a patch.aul that is no module) fails the start, saying so.
void HostPluginNotLoaded()
{
    HostFilesInstead({{L"patch.aul", "not a module\r\n"}});
    RequireFailing("a patch.aul that is no module beside aviutl.exe: the editor's start fails",
                  [] { EditorStart(); }, "patch.aul is in its folder, and not among the modules it loaded");
}

// Where aviutl.exe embeds a manifest of its own, with which Windows ignores the one beside it
// (a common-controls one, say), the session's copy embeds it with activeCodePage ja-JP added and
// all else kept. The code page tells it only where the system's own is another than 932 (the
// Windows way, a runner): there the editor is started, and its start checks that it runs in 932.
void EmbeddedManifestMended()
{
    const std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
        "<dependency><dependentAssembly><assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" "
        "version=\"6.0.0.0\" processorArchitecture=\"x86\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>"
        "</dependentAssembly></dependency>\r\n</assembly>\r\n";
    AviutlEmbedding(manifest);
    wchar_t code_page[8] = L"";
    if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, code_page, 8) == 0)
        Fail("the system's code page asked (GetLocaleInfo): error " + std::to_string(GetLastError()));
    if (wcscmp(code_page, L"932") != 0) {
        Say("the system's code page is " + Utf8FromWide(code_page) + ": the manifest alone can give the editor 932");
        EditorStart();
    } else {
        Say("the system's code page is 932, which the editor has whatever its manifest says: it is not started");
        EditorFolderLaidOut();
    }
    const std::string embedded = EditorManifest();
    Require("the session's aviutl.exe embeds the manifest with activeCodePage ja-JP added, all else kept",
           embedded == WithCodePage932(manifest) ? Holding() : NotHolding("it embeds:\n" + embedded));
}

// 拡張編集 kept in plugins\ rather than beside aviutl.exe, as some users keep it: the editor
// loads it from there, and ポコラン takes Space from its timeline as with 拡張編集 beside
// aviutl.exe.
void ExeditInPlugins()
{
    EditorStart({.exedit = true, .exedit_in = L"plugins"});
    RequireNoDialog();
    ShortcutRowsAre("Space on [再生/一時停止], Sft+Space on [停止]; 拡張編集's 現在のフレームからプレビュー再生 loses Space",
                     {ModuleRows, PreviewRows}, Joined(KeyedRows, {PreviewRow + " ="}));
    ExeditProject();
    PlayedThenPaused(key::Space);
    Require("sent to the playback window: 105, 105", ArrivedOnly(arrivals::play_pause));
}

// The editor's list of plug-in commands is full at 256: another plug-in's 300 commands, loaded
// before the module (plugins\\aaa-…), leave none of the module's, neither in the shortcut-key
// list nor in the 編集 menu. The module beside aviutl.exe is loaded before plugins\\, and has
// both, with their keys.
void ShortcutListFull()
{
    const std::pair<std::wstring, std::wstring> many = {L"many-commands.auf", L"plugins\\aaa-many-commands-300.auf"};
    EditorStart({.files_put = {many}});
    size_t of_many = 0, of_module = 0;
    for (const std::string &row : ShortcutRows({"[多数のコマンド]", ModuleRows})) {
        of_many += row.find("[多数のコマンド]") != std::string::npos;
        of_module += row.find(ModuleRows) != std::string::npos;
    }
    DialogCancel("the shortcut-key dialog");
    Expect("another plug-in's 300 commands before the module's: the shortcut-key list holds 256 of them and none of "
           "the module's",
           of_many == 256 && of_module == 0 ? Holding()
                                            : NotHolding(std::to_string(of_many) + " of the other's, " +
                                                         std::to_string(of_module) + " of the module's"));
    const Found menu = AskProbe("menu", {"編集/ポコラン"});
    Expect("and 編集 has no ポコラン", menu.holds ? NotHolding("編集 → ポコラン holds " + menu.text) : Holding());
    EditorFolderAfresh();
    EditorStart({.module_in = {L"."}, .files_put = {many}});
    ShortcutRowsAre("the module beside aviutl.exe, loaded first: its commands have Space and Sft+Space", {ModuleRows},
                     KeyedRows);
}

// Without the module, the editor's own nearest command, 現在のフレームから再生ウィンドウで再生/停止,
// given Space: it plays from the current frame, stops, and plays from the current frame again,
// never on from where it stopped; its posts to the playback window are what shows it.
const ExpectedArrivals OwnCommandWithoutModule = {
    "own_command_without_module", "the editor's own command on Space, three times, with no module: its posts only",
    {PostedAnyLparam(editor::PLAYBACK_FROM_CURRENT_FRAME),
     PostedAnyLparam(editor::PLAYBACK_FROM_CURRENT_FRAME),
     PostedAnyLparam(editor::PLAYBACK_FROM_CURRENT_FRAME)}};

void OwnCommandBaseline()
{
    EditorStart({.module_in = {}}, {.video = true});
    ShortcutGiven(OwnPlayRow, "Space");
    PlaybackBesideMain();
    FocusMain();
    Require("the video is open at frame 1", Wait(10, {FrameIs(1)}));
    Press({key::Space});
    Require("Space plays from the current frame", Wait(10, {FrameAfter(10)}));
    Press({key::Space});
    const unsigned stopped =
        Require("Space again stops: the frame holds past 10, before the last", Wait(10, {PausedBetween(10)})).frame;
    Press({key::Space});
    const unsigned again = Require("a third Space plays from the current frame again (frame 1), not from " +
                                       std::to_string(stopped),
                                   Wait(3, {FrameBelow(stopped)})).frame;
    Require("and plays", Wait(3, {FrameAfter(again)}));
    Require("the main window stays at frame 1 all along", Now({CursorIs(1)}));
    Require("the editor's own command posted for each Space; nothing from a module that is not there",
           ArrivedOnly(OwnCommandWithoutModule));
}

// A first start's layout and a restart's options are two things: a first start asked for in a
// folder laid out already fails, saying why, rather than keeping the old layout unsaid; a
// restart with no folder laid out fails too. Neither starts the editor.
void StartAndRestart()
{
    RequireFailing("a restart with no folder laid out fails", [] { EditorRestart(); },
                  "EditorRestart with no folder laid out: the first start is EditorStart");
    EditorFolderLaidOut();
    RequireFailing("a first start in the folder laid out already, asking for another layout, fails",
                  [] { EditorStart({.module_in = {L"plugins\\pokoran"}}); },
                  "a first start, in a folder laid out already: its layout would not be had");
}

// The menu bar's item TEXT, as MenuItems("") gives the bar's items, in the STATE ("grayed",
// "enabled") given.
Found MenuBarItemIs(const std::string &text, const std::string &state)
{
    std::string rest;
    const std::string items = MenuItems("");
    if (!KeyValue(items, text, "\t", rest))
        return NotHolding("no item " + text + " in the menu bar: " + items);
    return rest.ends_with("\t" + state) ? Holding() : NotHolding("the menu bar: " + items);
}

// With no video open the editor greys 編集 in its menu bar, the menu of the module's commands;
// their keys reach the playback window all the same. With the video open 編集 is enabled.
void NoVideo()
{
    EditorStart();
    Require("no video open: 編集 is grey in the menu bar", MenuBarItemIs("編集", "grayed"));
    PlaybackBesideMain();
    FocusMain();
    Press({key::Space});
    Press({key::ShiftSpace});
    Require("Space and Shift+Space reach the playback window all the same: 105, then 101", ArrivedOnly(PlayStop));
    EditorStop();
    EditorRestart({.video = true});
    Require("the video open: 編集 is enabled", MenuBarItemIs("編集", "enabled"));
}

Found FileAbsent(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? Holding()
                                                                       : NotHolding(Utf8FromWide(path) + " is there");
}

// The editor's file NAME there, or not there, as a condition a wait asks.
class EditorFileCondition : public Condition {
public:
    EditorFileCondition(const std::wstring &file, bool there) : file_(file), there_(there)
    {
        name = Utf8FromWide(file) + (there ? " there" : " not there");
    }
    Found Ask(DWORD) override
    {
        const bool found = GetFileAttributesW(EditorFile(file_).c_str()) != INVALID_FILE_ATTRIBUTES;
        return found == there_ ? Holding() : NotHolding(Utf8FromWide(file_) + (found ? " is there" : " is not there"));
    }

private:
    std::wstring file_;
    bool there_;
};

Cond EditorFileThere(const std::wstring &file, bool there)
{
    return std::make_shared<EditorFileCondition>(file, there);
}

// aviutl.key, the keys the editor saved, is there only once a key was changed: a quit with no
// key changed writes none, and the module added after such a run has its keys. The editor
// writes it when a key changed is confirmed with OK, without waiting for the quit: ended at
// once after the OK, it starts again with that key.
void KeyFileWritten()
{
    EditorStart({.module_in = {}});
    EditorQuit();
    Require("the editor quit with no key changed: aviutl.ini written", FileWritten(EditorFile(L"aviutl.ini")));
    Require("and no aviutl.key", FileAbsent(EditorFile(L"aviutl.key")));
    ModuleAdd(L"plugins");
    EditorRestart();
    ShortcutRowsAre("the module added after that run: its commands have Space and Sft+Space", {ModuleRows},
                    KeyedRows);
    Require("the shortcut-key dialog opened and cancelled: still no aviutl.key",
           Hold(2, {EditorFileThere(L"aviutl.key", false)}));
    ShortcutGiven(UserRow, "F9");
    Require("a key changed, OK: the editor writes aviutl.key", Wait(5, {EditorFileThere(L"aviutl.key", true)}));
    EditorStop();
    EditorRestart();
    ShortcutRowsAre("ended at once after the OK, not through ファイル → 終了, and started again: F9 kept, the "
                    "module's keys too",
                    {ModuleRows, UserRow}, Joined({UserRow + " = F9"}, KeyedRows));
}

// What the program printed, its lines joined, for a failure's one line.
std::string OnOneLine(const std::string &text)
{
    std::string line;
    for (const std::string &part : Lines(text))
        line += (line.empty() ? "" : "; ") + part;
    return line;
}

// A crash leaves Windows Error Reporting's dump only where the error mode lacks
// SEM_NOGPFAULTERRORBOX. On Windows, CTest's job gives it to this program, and a child inherits
// its parent's mode: the program clears it at its start, and starts the editor with the
// default mode. Here this program takes the job's mode first, then starts itself and the editor.
void ErrorModeForDumps()
{
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    Say("this program's error mode, as CTest's job sets it on Windows: " + ErrorModeText(GetErrorMode()));
    // Started with this mode to inherit: where the system passes it on, the program must clear it.
    const std::string inherited = Require("the program started again, inheriting the mode (--error-mode)",
                                          ProgramRun(L"--error-mode")).text;
    for (const std::string &line : Lines(inherited))
        Say("the program inheriting it: " + line);
    // Wine passes no error mode on (measured): said there, and expected on Windows. A todo
    // there would keep every Linux leg from being recorded as passed.
    const Found passed_on = HasLine(inherited, "error mode at its start: " + ErrorModeText(GetErrorMode()))
                                ? Holding()
                                : NotHolding("it started with another: " + OnOneLine(inherited));
    if (UnderWine())
        Say(std::string("under Wine, which passes no error mode on to a child: ") +
            (passed_on.holds ? "it was passed on, so Wine now does" : passed_on.seen));
    else
        Expect("the program started by one with SEM_NOGPFAULTERRORBOX inherits it (SetErrorMode's page)", passed_on);
    Require("and clears SEM_NOGPFAULTERRORBOX at its start",
            HasLine(inherited, "error mode now: " + ErrorModeText(GetErrorMode() & ~SEM_NOGPFAULTERRORBOX))
                ? Holding()
                : NotHolding(OnOneLine(inherited)));
    // Given the mode at its start, as the job gives it, where the system passes none on.
    char given[16];
    snprintf(given, sizeof given, "%x", GetErrorMode());
    const std::string job = Require("the program started again, given the job's mode (--error-mode " +
                                        std::string(given) + ")",
                                    ProgramRun(L"--error-mode " + WideFromUtf8(given))).text;
    for (const std::string &line : Lines(job))
        Say("the program given it: " + line);
    Require("given SEM_NOGPFAULTERRORBOX at its start, the program clears it",
            HasLine(job, "error mode at its start: " + ErrorModeText(GetErrorMode())) &&
                    HasLine(job, "error mode now: " + ErrorModeText(GetErrorMode() & ~SEM_NOGPFAULTERRORBOX))
                ? Holding()
                : NotHolding(OnOneLine(job)));
    // The editor, started by this program while its own mode still has the flag.
    EditorStart();
    Require("the editor was started with CREATE_DEFAULT_ERROR_MODE, not this program's mode",
            EditorCreationFlags() & CREATE_DEFAULT_ERROR_MODE
                ? Holding()
                : NotHolding("its flags were " + CreationFlagsText(EditorCreationFlags())));
    const std::string mode = WithoutLineEnd(Require("the editor's error mode", AskProbe("errormode")).text);
    Require("the editor runs without SEM_NOGPFAULTERRORBOX, though this program has it: " +
                ErrorModeText(static_cast<UINT>(strtoul(mode.c_str(), nullptr, 16))),
            (strtoul(mode.c_str(), nullptr, 16) & SEM_NOGPFAULTERRORBOX) == 0 ? Holding() : NotHolding("it has it"));
}

} // namespace

const std::vector<EditorTest> &EditorTests()
{
    static const std::vector<EditorTest> tests = {
        {"startup", Needs::EditorAlone, Startup,
         "starts with no dialog and one filter window ポコラン, hidden", 3},
        {"startup_baseline", Needs::EditorAlone, StartupBaseline,
         "without the module: starts with no dialog and no filter window ポコラン", 3},
        {"menus", Needs::EditorAlone, Menus,
         "編集 → ポコラン holds 再生/一時停止, then 停止; the shortcut-key list gives them `Space` and `Sft+Space`", 3},
        {"playback", Needs::EditorAlone, Playback,
         "with the test video (3000 frames, 10 fps: it never runs out within a test) and the playback window shown: Space plays, Space pauses (the frame holds past 5, before the last), Space plays on from there (the frame never below it, then past it: a restart from frame 1 fails), Space pauses again, Shift+Space goes back to frame 1; the playback window is sent 105, 105, 105, 105, 101 with lparam 0 from the editor's own thread, and nothing else reaches it but the editor's own posts (100 as it plays, 102 as it pauses)", 7},
        {"installed_twice", Needs::EditorAlone, InstalledTwice,
         "beside `aviutl.exe` and in `plugins/`: two filters, the commands twice in one menu, keys on the first pair only, one Space one toggle", 5},
        {"playback_window_closed", Needs::EditorAlone, PlaybackWindowClosed,
         "Space reaches the editor and nothing plays, then or when the window is shown", 7},
        {"playback_in_main_window", Needs::EditorAlone, PlaybackInMainWindow,
         "with 再生ウィンドウの動画再生をメインウィンドウに表示する on (set in the dialog, saved by quitting through ファイル → 終了): Space has the editor play in the main window, Space again pauses it there; the main window's title shows the frame only once it pauses", 7},
        {"playback_window_focused", Needs::EditorAlone, PlaybackWindowFocused,
         "the editor takes Space and Shift+Space itself, both toggling play and pause; the module is sent nothing", 6},
        {"quit_saves_settings", Needs::EditorAlone, QuitSavesSettings,
         "a key chosen in the shortcut-key dialog (the row, then the key), OK, and ファイル → 終了 clicked: the editor ends with no fault and writes `aviutl.ini` and `aviutl.key`", 4},
        {"plugins_subfolder", Needs::EditorAlone, PluginsSubfolder,
         "in `plugins\\pokoran\\`: the module loads (its filter window hidden, named `<pokoran>ポコラン`, its item under 設定 → pokoran), its commands keep their names and keys, Space plays and pauses", 5},
        {"plugins_subfolder_twice", Needs::EditorAlone, PluginsSubfolderTwice,
         "in `plugins\\` and `plugins\\pokoran\\`: two filters, the commands twice, keys on the first pair only, one Space one toggle", 5},
        {"plugins_two_below", Needs::EditorAlone, PluginsTwoBelow,
         "in `plugins\\a\\b\\`, two folders below `plugins\\`: the module is not loaded (no filter window, no 編集 → ポコラン, no line in その他 → プラグインフィルタ情報); in `plugins\\a\\`, one below, it is, in all three", 4},
        {"settings_menu_item", Needs::EditorAlone, SettingsMenuItem,
         "設定 → ポコランの設定 chosen: the editor shows the filter window and the module hides it again (the probe sees both, in that order), no dialog, and the filter window stays hidden; その他 → プラグインフィルタ情報 shows 「ポコラン ( pokoran.auf )」 (the name, not the information text)", 4},
        {"keys_saved_before", Needs::EditorAlone, KeysSavedBefore,
         "without 拡張編集, keys saved by the editor alone (one of its own commands given F9) before the module is added: the module's commands get no key, F9 stays, Space and Shift+Space do nothing and reach nothing; in the dialog Space given to [再生/一時停止] and Space with the Shift box ticked to [停止], OK: the list shows Space and Sft+Space, Space plays and Shift+Space stops", 11},
        {"exedit_startup", Needs::Exedit, ExeditStartup,
         "with 拡張編集 beside `aviutl.exe`: starts with no dialog, one hidden ポコラン, 拡張編集's window there", 4},
        {"exedit_shortcuts", Needs::Exedit, ExeditShortcuts,
         "with 拡張編集: Space and Sft+Space on the module's rows, and 拡張編集's 現在のフレームからプレビュー再生 blank", 4},
        {"exedit_shortcuts_baseline", Needs::Exedit, ExeditShortcutsBaseline,
         "with 拡張編集 and without the module: 現在のフレームからプレビュー再生 has Space", 4},
        {"exedit_playback", Needs::Exedit, ExeditPlayback,
         "a project (新規プロジェクトの作成 from the timeline's own menu, clicked), the video dropped on layer 1 (the project then as long as the video), the timeline clicked: Space plays, Space pauses and holds, Space plays on from there (the frame never below it, then past it: a restart from frame 1 fails), Shift+Space goes back to frame 1; one sent 105 or 101 for each press", 8},
        {"exedit_baseline", Needs::Exedit, ExeditBaseline,
         "without the module Space is 拡張編集's: plays from the cursor, stops, and plays from the cursor again", 8},
        {"exedit_changed_key_kept", Needs::Exedit, ExeditChangedKeyKept,
         "[再生/一時停止] given F9 in the dialog, OK, ファイル → 終了, restart: it still has F9, F9 plays and pauses, Space (now no command's) does nothing", 11},
        {"exedit_keys_saved_before", Needs::Exedit, ExeditKeysSavedBefore,
         "keys saved (one of the editor's own commands given F9) before the module is added: 現在のフレームからプレビュー再生 keeps Space, the module's commands get no key, F9 stays; with the module removed again, the same", 12},
        {"exedit_space_given", Needs::Exedit, ExeditSpaceGiven,
         "keys saved before the module is added (現在のフレームからプレビュー再生 keeps Space), Space given to [再生/一時停止] in the dialog: OK is refused, the editor saying 「複数の操作が同じショートカットキーに割り当てられています」 and naming both rows; 現在のフレームからプレビュー再生 given なし, OK: Space on the module's row, none on 拡張編集's, and Space plays and pauses by the module's command", 14},
        {"exedit_uninstalled", Needs::Exedit, ExeditUninstalled,
         "keys saved while the module has Space, then the module removed: 現在のフレームからプレビュー再生 has no key until Space is given back in the dialog", 8},
        {"exedit_text_box", Needs::Exedit, ExeditTextBox,
         "a テキスト object's text box clicked, the keyboard focus in it: a, Space, b, Shift+Space, c give 「a b c」 and nothing reaches the playback window; the settings dialog focused outside the text box: Space reaches the module", 9},
        {"own_command_baseline", Needs::EditorAlone, OwnCommandBaseline,
         "without the module, the editor's own [現在のフレームから再生ウィンドウで再生/停止] given Space: Space plays from the current frame, Space stops, Space plays from the current frame again, not on from where it stopped", 9},
        {"shortcut_list_full", Needs::EditorAlone, ShortcutListFull,
         "another plug-in's 300 commands loaded before the module (in `plugins\\`, its name first): the shortcut-key list holds 256 of them and none of the module's, and 編集 has no ポコラン; with the module beside `aviutl.exe`, loaded first, its commands have Space and Sft+Space", 7},
        {"exedit_in_plugins", Needs::Exedit, ExeditInPlugins,
         "with 拡張編集 in `plugins\\` rather than beside `aviutl.exe`: the editor loads it from there, the module's rows have Space and Sft+Space, and on the timeline Space plays and pauses by the module's command", 9},
        {"host_plugin_not_loaded", Needs::EditorAlone, HostPluginNotLoaded,
         "a `patch.aul` that is no module beside `aviutl.exe`: the editor starts without it, and the start's check fails, saying that the editor did not load it", 4},
        {"start_and_restart", Needs::EditorAlone, StartAndRestart,
         "a first start asked for in a folder laid out already fails, saying its layout would not be had; a restart with no folder laid out fails; the editor is not started", 1},
        {"embedded_manifest", Needs::EditorAlone, EmbeddedManifestMended,
         "an `aviutl.exe` that embeds a manifest of its own (common controls 6, no code page): the session's copy embeds it with `activeCodePage` `ja-JP` added, all else kept; where the system's code page is not 932 (the Windows way, a runner), the editor started with it runs in 932", 3},
        {"no_video", Needs::EditorAlone, NoVideo,
         "with no video open: 編集 is grey in the menu bar, and Space and Shift+Space reach the playback window all the same (105, then 101); with the video open, 編集 is enabled", 4},
        {"key_file_written", Needs::EditorAlone, KeyFileWritten,
         "the editor quit with no key changed writes no `aviutl.key`, and the module added after has `Space` and `Sft+Space`; the shortcut-key dialog cancelled: still none; a key changed, OK: `aviutl.key` written, and the editor ended at once then (not quit) starts again with that key", 8},
        {"error_mode", Needs::EditorAlone, ErrorModeForDumps,
         "this program given `SEM_NOGPFAULTERRORBOX`, as CTest's job on Windows gives it: the program started again clears it at its start, and the editor, started with `CREATE_DEFAULT_ERROR_MODE`, runs without it, so that a crash leaves a dump", 3},
    };
    return tests;
}
