#include "input.h"

#include <vector>

#include "editor_windows.h"
#include "screen.h"
#include "text.h"

namespace {

bool Extended(WORD key)
{
    switch (key) {
    case VK_UP: case VK_DOWN: case VK_LEFT: case VK_RIGHT: case VK_HOME: case VK_END:
    case VK_PRIOR: case VK_NEXT: case VK_INSERT: case VK_DELETE:
        return true;
    default:
        return false;
    }
}

INPUT KeyInput(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (Extended(key) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

// The inputs given to the system, all of them; a test cannot go on when Windows takes fewer
// (another desktop in front: a locked or switched session). Input that Windows blocks for a
// program of higher integrity in the foreground is counted as taken: what the test waits for
// after it then does not come.
void Send(std::vector<INPUT> inputs, const std::string &what)
{
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size())
        Fail(what + ": SendInput took " + std::to_string(sent) + " of " +
             std::to_string(inputs.size()) + " inputs (error " + std::to_string(GetLastError()) + ")");
}

} // namespace

std::string StrokeName(const Stroke &stroke)
{
    std::string name;
    switch (stroke.key) {
    case VK_SPACE: name = "Space"; break;
    case VK_ESCAPE: name = "Escape"; break;
    case VK_UP: name = "Up"; break;
    case VK_RIGHT: name = "Right"; break;
    default:
        if (stroke.key >= VK_F1 && stroke.key <= VK_F24)
            name = "F" + std::to_string(stroke.key - VK_F1 + 1);
        else
            name = std::string(1, static_cast<char>(tolower(stroke.key)));
    }
    return (stroke.shift ? "Shift+" : "") + name;
}

void Press(std::initializer_list<Stroke> strokes)
{
    for (const Stroke &stroke : strokes) {
        std::vector<INPUT> inputs;
        if (stroke.shift)
            inputs.push_back(KeyInput(VK_SHIFT, false));
        inputs.push_back(KeyInput(stroke.key, false));
        inputs.push_back(KeyInput(stroke.key, true));
        if (stroke.shift)
            inputs.push_back(KeyInput(VK_SHIFT, true));
        Send(inputs, "pressing " + StrokeName(stroke));
        Sleep(100);
    }
}

void ClickAt(POINT point, Button button, HWND onto)
{
    // A click lands on whatever window is at the point: one of the editor's, or the test stops
    // here, naming the window in the way (on a runner's desktop, a console or a notice); with
    // `onto`, that window or one within it.
    const auto at_point = [&point] { return WindowFromPoint(point); };
    if (onto != nullptr) {
        const auto there = [&] {
            const HWND found = at_point();
            return found == onto || IsChild(onto, found);
        };
        for (DWORD start = GetTickCount(); !there() && GetTickCount() - start < 2000;)
            Sleep(20);
        if (!there())
            Fail("the click at " + std::to_string(point.x) + " " + std::to_string(point.y) + " meant for " +
                 WindowSummary(onto) + " would land on " +
                 (at_point() ? WindowSummary(GetAncestor(at_point(), GA_ROOT)) : std::string("no window")));
    }
    const HWND under = GetAncestor(at_point(), GA_ROOT);
    DWORD process = 0;
    GetWindowThreadProcessId(under, &process);
    if (under == nullptr || process != EditorProcessId())
        Fail("nothing of the editor's at " + std::to_string(point.x) + " " + std::to_string(point.y) +
             " to click: " + (under ? WindowSummary(under) : std::string("no window")) + " is there" +
             "\n  the desktop's visible windows, the topmost first (* the foreground one):\n" + DesktopWindowsList());
    // Absolute positions are in 65536ths of the virtual desktop, every screen together.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = static_cast<LONG>((static_cast<long long>(point.x - left) * 65535 + (width - 1) / 2) / (width - 1));
    move.mi.dy = static_cast<LONG>((static_cast<long long>(point.y - top) * 65535 + (height - 1) / 2) / (height - 1));
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    const std::string what = "clicking at " + std::to_string(point.x) + " " + std::to_string(point.y);
    Send({move}, what);
    Sleep(50);
    INPUT down{}, up{};
    down.type = up.type = INPUT_MOUSE;
    down.mi.dwFlags = button == Button::Left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN;
    up.mi.dwFlags = button == Button::Left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP;
    Send({down, up}, what);
}

Found BroughtToForeground(HWND window)
{
    if (window == nullptr)
        return NotHolding("no window to bring to the foreground");
    // Windows lets a program set the foreground window only in some cases (it is the
    // foreground program, or received the last input); Wine always does. Asked alone first;
    // then with this thread's input attached to the foreground thread's, which shares its
    // right; then by a click on the window's caption, as a user's click, which moves and opens
    // nothing there, and brings it to the foreground whoever had it.
    // What each way returned is said, whichever brought it.
    std::string tried = "the foreground was " +
                        (GetForegroundWindow() ? WindowSummary(GetForegroundWindow()) : std::string("no window's"));
    const auto returned = [&tried](const std::string &what, BOOL result) {
        tried += "; " + what + " returned " + std::to_string(result) + " (error " +
                 std::to_string(GetLastError()) + ")";
    };
    const char *const ways[] = {"asked", "asked with the foreground thread's input", "by a click on its caption"};
    for (int way = 0; way < 3; ++way) {
        if (way == 0) {
            SetLastError(0);
            returned("SetForegroundWindow", SetForegroundWindow(window));
        } else if (way == 1) {
            const DWORD own = GetCurrentThreadId();
            const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
            SetLastError(0);
            const bool attached = foreground != 0 && foreground != own && AttachThreadInput(own, foreground, TRUE);
            returned("AttachThreadInput", attached);
            SetLastError(0);
            returned("then SetForegroundWindow", SetForegroundWindow(window));
            SetLastError(0);
            returned("BringWindowToTop", BringWindowToTop(window));
            if (attached)
                AttachThreadInput(own, foreground, FALSE);
        } else {
            RECT frame;
            GetWindowRect(window, &frame);
            ClickAt({(frame.left + frame.right) / 2,
                     frame.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER) +
                         GetSystemMetrics(SM_CYCAPTION) / 2});
            tried += "; the caption clicked";
        }
        for (DWORD start = GetTickCount(); GetTickCount() - start < 2000; Sleep(50))
            if (GetForegroundWindow() == window)
                return Holding(std::string(ways[way]) + " (" + tried + ")");
        tried += "; not in the foreground after 2 s";
    }
    return NotHolding("the foreground window is still " + WindowSummary(GetForegroundWindow()) + ": " + tried);
}

void ClickIn(const RECT &rect, Button button, HWND onto)
{
    ClickAt({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, button, onto);
}
