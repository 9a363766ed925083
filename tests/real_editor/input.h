// Keys and clicks as a user's keyboard and mouse give them: SendInput, on Windows and under
// Wine alike. Keys go to the foreground window's focus, so a test first clicks where it types
// (or brings the window to the foreground); a click goes to the window under the pointer and,
// as a user's does, brings its window to the foreground.
#pragma once

#include <windows.h>

#include <ctype.h>

#include <initializer_list>
#include <string>

#include "check.h"

struct Stroke {
    WORD key; // a virtual-key code
    bool shift = false;
};

namespace key {
const Stroke Space{VK_SPACE}, ShiftSpace{VK_SPACE, true}, F9{VK_F9}, Escape{VK_ESCAPE}, Up{VK_UP},
    Right{VK_RIGHT};
inline Stroke Letter(char letter) { return {static_cast<WORD>(toupper(letter))}; }
} // namespace key

// Each stroke pressed and let go in turn, a tenth of a second apart; each key of it a separate
// input, 30 ms after the one before, as a keyboard sends them.
void Press(std::initializer_list<Stroke> strokes, Caller caller = Here());

// What a stroke is called in a test's report: "Space", "Shift+Space", "F9".
std::string StrokeName(const Stroke &stroke);

enum class Button { Left, Right };

// The pointer moved to the point (screen coordinates) and the button clicked there. With
// `onto`, the click waits, two seconds at most, until the window at the point is that one or
// within it (a dialog just shown may not take clicks yet, and the window below it would). A
// point outside the screen's work area (the taskbar's strip) fails, naming the taskbar.
void ClickAt(POINT point, Button button = Button::Left, HWND onto = nullptr, Caller caller = Here());

// The window brought to the foreground under Windows' rules for a program that is not the
// foreground one (foreground.h): asked with SetForegroundWindow; where Windows refuses, asked
// again with this thread's input attached to the foreground thread's; and then by a click on
// the window's own caption, as a user brings a window to the front. Holds, saying which way
// and after how long, once it is the foreground window, each way given two seconds; fails
// naming what covers the caption where no point of it is the window's own.
Found BroughtToForeground(HWND window);

// A point of the window's caption, within the work area, where the window is the one at the
// point (not its window menu or buttons): false where there is none, `covered` naming the
// windows over it.
bool CaptionPoint(HWND window, POINT &point, std::string &covered);

// A click in the middle of the rectangle (screen coordinates).
void ClickIn(const RECT &rect, Button button = Button::Left, HWND onto = nullptr, Caller caller = Here());
