#include "input.h"

#include <algorithm>
#include <vector>

#include "editor_windows.h"
#include "foreground.h"
#include "probe_protocol.h"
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
    InputSent();
}

std::string PointName(POINT point) { return std::to_string(point.x) + " " + std::to_string(point.y); }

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

void Press(std::initializer_list<Stroke> strokes, Caller caller)
{
    const Step step(caller);
    // As a keyboard sends them, each key on its own: the modifier down, the key down, the key
    // up, the modifier up, a short while apart. All four at once are quicker than any hand, and
    // a program that reads the modifier's state as its key arrives may not see it yet.
    for (const Stroke &stroke : strokes) {
        const std::string what = "pressing " + StrokeName(stroke);
        std::vector<INPUT> inputs;
        if (stroke.shift)
            inputs.push_back(KeyInput(VK_SHIFT, false));
        inputs.push_back(KeyInput(stroke.key, false));
        inputs.push_back(KeyInput(stroke.key, true));
        if (stroke.shift)
            inputs.push_back(KeyInput(VK_SHIFT, true));
        for (size_t at = 0; at < inputs.size(); ++at) {
            if (at > 0)
                Sleep(30);
            Send({inputs[at]}, what);
        }
        Sleep(100);
    }
}

void ClickAt(POINT point, Button button, HWND onto, Caller caller)
{
    const Step step(caller);
    // A click lands on whatever window is at the point: one of the editor's, or the test stops
    // here, naming the window in the way (on a runner's desktop, a console or a notice); with
    // `onto`, that window or one within it. None lands on the taskbar, nor anywhere outside the
    // work area, where a runner's taskbar is.
    RECT work;
    if (WorkArea(work) && !PtInRect(&work, point)) {
        const HWND taskbar = Taskbar();
        Fail("the click at " + PointName(point) + " lies outside the work area " + RectText(work) +
             (taskbar ? ", in the taskbar's strip: " + WindowSummary(taskbar) : std::string(", where no taskbar is")));
    }
    const auto at_point = [&point] { return WindowFromPoint(point); };
    if (onto != nullptr) {
        const auto there = [&] {
            const HWND found = at_point();
            return found == onto || IsChild(onto, found);
        };
        for (DWORD start = GetTickCount(); !there() && GetTickCount() - start < 2000;)
            Sleep(20);
        if (!there())
            Fail("the click at " + PointName(point) + " meant for " +
                 WindowSummary(onto) + " would land on " +
                 (at_point() ? WindowSummary(GetAncestor(at_point(), GA_ROOT)) : std::string("no window")));
    }
    const HWND under = GetAncestor(at_point(), GA_ROOT);
    DWORD process = 0;
    GetWindowThreadProcessId(under, &process);
    if (under == nullptr || process != EditorProcessId())
        Fail("nothing of the editor's at " + PointName(point) +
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
    const std::string what = "clicking at " + PointName(point);
    Send({move}, what);
    Sleep(50);
    INPUT down{}, up{};
    down.type = up.type = INPUT_MOUSE;
    down.mi.dwFlags = button == Button::Left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN;
    up.mi.dwFlags = button == Button::Left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP;
    Send({down, up}, what);
}

bool CaptionPoint(HWND window, POINT &point, std::string &covered)
{
    // The caption's middle row, from the middle outwards, less the window menu at its left and
    // the buttons at its right (a click there would open the menu, or minimize the window).
    TITLEBARINFO bar{};
    bar.cbSize = sizeof bar;
    RECT work;
    if (!GetTitleBarInfo(window, &bar) || IsRectEmpty(&bar.rcTitleBar) || !WorkArea(work)) {
        covered = "its caption cannot be measured (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    const LONG button = GetSystemMetrics(SM_CXSIZE);
    const LONG left = bar.rcTitleBar.left + button, right = bar.rcTitleBar.right - 3 * button;
    const LONG middle = (left + right) / 2, y = (bar.rcTitleBar.top + bar.rcTitleBar.bottom) / 2;
    std::vector<HWND> over;
    for (LONG step = 0; middle - step >= left || middle + step < right; step += 4)
        for (const LONG side : {1, -1}) {
            const POINT candidate{middle + side * step, y};
            if ((step == 0 && side < 0) || candidate.x < left || candidate.x >= right || !PtInRect(&work, candidate))
                continue;
            const HWND there = WindowFromPoint(candidate);
            if (there == window) {
                point = candidate;
                return true;
            }
            const HWND root = there ? GetAncestor(there, GA_ROOT) : nullptr;
            if (std::find(over.begin(), over.end(), root) == over.end())
                over.push_back(root);
        }
    covered = "no point of its caption (" + RectText(bar.rcTitleBar) + ") within the work area is its own:";
    for (HWND root : over)
        covered += std::string("\n  covered by ") + (root ? WindowSummary(root) : "no window");
    return false;
}

Found BroughtToForeground(HWND window)
{
    if (window == nullptr)
        return NotHolding("no window to bring to the foreground");
    // Windows lets a program set the foreground window only in some cases (it is the
    // foreground program, or sent the last input; foreground.h); Wine always does, and the
    // program then keeps Windows' rules itself. Asked alone first; then with this thread's
    // input attached to the foreground thread's, which shares its right; then by a click on the
    // window's own caption, where nothing covers it, as a user's click, which moves and opens
    // nothing there, and brings it to the foreground whoever had it.
    // What each way returned is said, whichever brought it, and how long it took.
    const DWORD began = GetTickCount();
    std::string tried = "the foreground was " +
                        (GetForegroundWindow() ? WindowSummary(GetForegroundWindow()) : std::string("no window's"));
    const auto returned = [&tried](const std::string &what, BOOL result) {
        tried += "; " + what + " returned " + std::to_string(result) + " (error " +
                 std::to_string(GetLastError()) + ")";
        return result != 0;
    };
    const char *const ways[] = {"asked", "asked with the foreground thread's input", "by a click on its caption"};
    for (int way = 0; way < 3; ++way) {
        // A SetForegroundWindow that returned 0 did not bring it: no use waiting for it.
        bool may_come = true;
        if (way == 0) {
            SetLastError(0);
            may_come = returned("SetForegroundWindow", ForegroundAsked(window));
        } else if (way == 1) {
            const DWORD own = GetCurrentThreadId();
            const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
            SetLastError(0);
            const bool attached = foreground != 0 && foreground != own && InputAttached(foreground, true);
            returned("AttachThreadInput", attached);
            SetLastError(0);
            may_come = returned("then SetForegroundWindow", ForegroundAsked(window));
            SetLastError(0);
            returned("BringWindowToTop", WindowToTop(window));
            if (attached)
                InputAttached(foreground, false);
        } else {
            POINT point;
            std::string covered;
            if (!CaptionPoint(window, point, covered))
                return NotHolding("the foreground window is still " + WindowSummary(GetForegroundWindow()) + ": " +
                                  tried + "; and the caption cannot be clicked: " + covered);
            ClickAt(point, Button::Left, window);
            tried += "; the caption clicked at " + PointName(point);
        }
        for (DWORD start = GetTickCount(); may_come && GetTickCount() - start < 2000; Sleep(50))
            if (GetForegroundWindow() == window)
                return HoldingText(std::string(ways[way]) + ", after " + std::to_string(GetTickCount() - began) +
                               " ms (" + tried + ")");
        if (may_come)
            tried += "; not in the foreground after 2 s";
    }
    return NotHolding("the foreground window is still " + WindowSummary(GetForegroundWindow()) + ": " + tried);
}

void ClickIn(const RECT &rect, Button button, HWND onto, Caller caller)
{
    const Step step(caller);
    ClickAt({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, button, onto);
}
