// The README's pictures, taken from the real editor as BMP files of the parts of the screen
// they show (scripts/screenshots turns them into docs/*.png). Each is named beside its step.
#include "pictures.h"

#include "harness.h"
#include "session.h"
#include "steps.h"
#include "text.h"

namespace {

// The windows' rectangles together, open menus among them (`menus`).
RECT Over(std::initializer_list<Window> windows, bool menus = false)
{
    RECT all{}, rect;
    for (Window window : windows)
        if (GetWindowRect(Named(window), &rect))
            UnionRect(&all, &all, &rect);
    if (menus)
        for (HWND window : EditorWindows())
            if (ClassOf(window) == L"#32768" && IsWindowVisible(window) && GetWindowRect(window, &rect))
                UnionRect(&all, &all, &rect);
    return all;
}

void Picture(const std::wstring &folder, const wchar_t *name, const RECT &part)
{
    Sleep(500); // what was just asked for drawn
    const std::wstring path = folder + L"\\" + name + L".bmp";
    Require(Utf8FromWide(path), WriteScreen(path, &part) ? Holding() : NotHolding("cannot write it"));
}

} // namespace

void TakePictures(const std::wstring &folder)
{
    const std::string row = "[編集][ポコラン][再生/一時停止]";
    EditorStart({}, {.video = true});
    ShortcutRows();
    const std::string dialog = Utf8FromWide(TitleOf(Named(Window::Dialog)));
    Require("the row " + row + " selected", AskProbe("select", {dialog, row}));
    // shortcuts.bmp: the shortcut-key dialog, the row [編集][ポコラン][再生/一時停止] selected.
    Picture(folder, L"shortcuts", Over({Window::Dialog}));
    // shortcuts-changed.bmp: the same row given F9 instead, as a user changes a key.
    ShortcutSet(row, "F9");
    Picture(folder, L"shortcuts-changed", Over({Window::Dialog}));
    DialogCancel("the shortcut-key dialog");

    // menu.bmp: the 編集 menu, and in it ポコラン, the last item, opened by the keys as a user can,
    // with a video loaded.
    RECT item;
    if (!ParseRect(Require("the menu bar's 編集", AskProbe("itemrect", {"編集"})).text, item))
        Fail("the menu bar's 編集 is nowhere to click");
    ClickIn(item);
    Sleep(500);
    Press({key::Up, key::Right});
    Picture(folder, L"menu", Over({Window::Main}, true));
    Press({key::Escape, key::Escape});

    // keys-1.bmp … keys-6.bmp, for the animated picture: the keys at work. The main window and
    // the playback window at rest at frame 1, playing after Space, paused after Space (and a
    // second later, still), back at frame 1 after Shift+Space. The playback window's title shows
    // the frame.
    PlaybackBesideMain();
    FocusMain();
    Require("the video at frame 1", Wait(10, {FrameIs(1)}));
    const RECT both = Over({Window::Main, Window::Playback});
    Picture(folder, L"keys-1", both);
    Press({key::Space});
    const unsigned playing = Require("Space plays", Wait(10, {FrameAfter(5)})).frame;
    Picture(folder, L"keys-2", both);
    Require("and goes on playing", Wait(10, {FrameAfter(playing + 10)}));
    Picture(folder, L"keys-3", both);
    Press({key::Space});
    Require("Space pauses", Wait(10, {PausedBetween(5)}));
    Picture(folder, L"keys-4", both);
    Sleep(1000);
    Picture(folder, L"keys-5", both);
    Press({key::ShiftSpace});
    Require("Shift+Space stops, back at frame 1", Wait(10, {FrameIs(1)}));
    Picture(folder, L"keys-6", both);

    // exedit.bmp: 拡張編集's timeline with the video on layer 1, playing in the playback window.
    EditorFolderAfresh();
    EditorStart({.exedit = true});
    ExeditProject();
    Press({key::Space});
    Require("playing", Wait(10, {FrameAfter(5)}));
    Picture(folder, L"exedit", Over({Window::Timeline, Window::Playback}));
    Press({key::Space});
}
