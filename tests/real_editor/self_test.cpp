#include "self_test.h"

#include <windows.h>

#include <stdio.h>

#include <string>

#include "harness.h"
#include "desktop.h"
#include "foreground_rules.h"
#include "session.h"
#include "text.h"

namespace {

// The SHA-384 examples of FIPS 180-2 (appendix D) and the empty message, each written to a file
// and hashed as a session hashes the editor's parts: one block, two, many, and none.
void Sha384Examples()
{
    const struct {
        const char *what;
        std::string message;
        const char *digest;
    } examples[] = {
        {"\"abc\"", "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {"the 896-bit message",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
        {"a million \"a\"", std::string(1000000, 'a'),
         "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
        {"the empty message", "",
         "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
    };
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH)
        Fail("no folder for temporary files (GetTempPath)");
    const std::wstring path = std::wstring(temp) + L"pokoran-sha384-" + std::to_wstring(GetCurrentProcessId());
    for (const auto &example : examples) {
        FILE *file = _wfopen(path.c_str(), L"wb");
        const bool written = file != nullptr &&
                             fwrite(example.message.data(), 1, example.message.size(), file) == example.message.size();
        if (file == nullptr || fclose(file) != 0 || !written)
            Fail("cannot write " + Utf8FromWide(path));
        const std::string digest = FileSha384Hex(path);
        Expect(std::string("the SHA-384 of ") + example.what,
               digest == example.digest ? Holding() : NotHolding("it is " + digest + ", not " + example.digest));
    }
    DeleteFileW(path.c_str());
}

// A setup's part is named whole, so that a difference known in aviutl-1.10 (KnownIn(InSetup(…)))
// applies in that part's setups alone.
void PartsNamedWhole()
{
    const struct {
        std::vector<std::string> parts;
        bool has;
    } cases[] = {
        {{"aviutl-1.10", "exedit-0.92"}, true},
        {{"aviutl-1.00", "exedit-0.92"}, false},
        {{"aviutl-1.10.other", "exedit-0.93rc1"}, false},
    };
    for (const auto &row : cases) {
        SetupPartsInstead(row.parts);
        Expect("in the setup " + row.parts[0] + ", " + row.parts[1] + ": aviutl-1.10 " +
                   (row.has ? "is a part of it" : "is not"),
               InSetup("aviutl-1.10") == row.has ? Holding() : NotHolding("InSetup says the reverse"));
    }
    SetupPartsInstead({});
}

// A check in a step is reported at the line the step was called from first, in every step it
// is in, and no longer once the steps are done.
void CheckPlaces()
{
    const Caller test_line = Here(), step_line = Here();
    const std::string wanted = CheckPlace(test_line) + " › " + CheckPlace(step_line) + " › self_test.cpp:";
    std::string place;
    {
        const Step first(test_line), second(step_line);
        place = CheckPlace();
    }
    Expect("a check two steps deep: at the test's line, then the step's, then its own (" + place + ")",
           place.rfind(wanted, 0) == 0 && place.find(" › ", wanted.size()) == std::string::npos
               ? Holding()
               : NotHolding("not " + wanted + "N"));
    const std::string after = CheckPlace();
    Expect("after the steps, at its own line alone (" + after + ")",
           after.find(" › ") == std::string::npos ? Holding() : NotHolding("it is " + after));
}

// A condition that gives what it is made with, for the wait's report.
struct Giving : Condition {
    Found found;
    Giving(const std::string &what, Found found) : found(std::move(found)) { name = what; }
    Found Ask(DWORD) override { return found; }
};

// A wait that ends without its conditions names each, holding or not, with what it saw last;
// one whose conditions hold gives what the last one found.
void WaitsNameTheirConditions()
{
    const Cond held = std::make_shared<Giving>("the frame held", HoldingFrame(7));
    const Cond not_held = std::make_shared<Giving>("the playback window past frame 5", NotHolding("frame 1 of 3000"));
    const Found now = Now({held, not_held});
    const std::string wanted =
        "[the frame held] holds; [the playback window past frame 5] does not hold: frame 1 of 3000";
    Expect("a wait that ends without its conditions names each: " + now.seen,
           !now.holds && now.seen.find(wanted) != std::string::npos ? Holding() : NotHolding("not \"" + wanted + "\""));
    const Found both = Now({not_held, held, held});
    Expect("one whose conditions all hold gives the last one's frame",
           Now({held}).frame == 7 && !both.holds ? Holding() : NotHolding("it does not"));
}

// The one way a test reads lines (text.h): a whole line, and a key's value, never a prefix of
// either ("movieplaymain=10" is not "movieplaymain=1").
void LineReading()
{
    const std::string settings = "[system]\r\nmovieplaymain=10\r\nwidth=1\n";
    const struct {
        const char *what;
        bool holds;
    } cases[] = {
        {"movieplaymain=10 read as 10, not 1",
         [&] { std::string value; return KeyValue(settings, "movieplaymain", "=", value) && value == "10"; }()},
        {"a key that only starts a line's key is none (movieplay=)",
         [&] { std::string value; return !KeyValue(settings, "movieplay", "=", value); }()},
        {"a line whole, its CRLF left off", HasLine(settings, "movieplaymain=10")},
        {"no line movieplaymain=1, a prefix of one", !HasLine(settings, "movieplaymain=1")},
        {"the last line, without a line end", HasLine("a\nb", "b") && Lines("a\r\nb").size() == 2},
    };
    for (const auto &row : cases)
        Expect(std::string("lines: ") + row.what, row.holds ? Holding() : NotHolding("it does not hold"));
}

// Where the self-test's captioned window says it has no caption, as a DWM caption's buttons
// are wider than SM_CXSIZE: WM_NCHITTEST answers HTMINBUTTON there (screen coordinates).
RECT NotCaption;

LRESULT CALLBACK CaptionedProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCHITTEST) {
        const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        if (PtInRect(&NotCaption, point))
            return HTMINBUTTON;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Another program's window over the caption's middle row, or null: the self-test's windows are
// topmost, but a topmost window of another program that comes forward later lies above them.
HWND OtherProgramOver(const RECT &caption)
{
    const LONG y = (caption.top + caption.bottom) / 2;
    for (LONG x = caption.left; x < caption.right; x += 8) {
        const HWND there = WindowFromPoint({x, y});
        if (there != nullptr && ProcessOf(there) != GetCurrentProcessId())
            return GetAncestor(there, GA_ROOT);
    }
    return nullptr;
}

// Who may set the foreground window (foreground_rules.h), as a table: each of Windows' rules
// that grants, each that refuses before them, and the rights an input elsewhere takes away.
void ForegroundRulesTable()
{
    const DWORD asker = 10, other = 20, editor = 30;
    const auto shared_with = [](DWORD last_input, DWORD right, ForegroundRule kind, DWORD locked_by) {
        ForegroundShared shared{};
        shared.last_input = last_input;
        if (right != 0)
            ForegroundRightGiven(shared, right, kind);
        shared.locked_by = locked_by;
        return shared;
    };
    const ForegroundRule none = ForegroundRule::NoneApplies;
    const struct {
        const char *what;
        ForegroundShared shared;
        ForegroundScene scene;
        ForegroundAsker asker;
        ForegroundRule rule;
    } cases[] = {
        {"no window has the foreground", shared_with(0, 0, none, 0), {0}, {asker}, ForegroundRule::NoForeground},
        {"the foreground window's process", shared_with(other, 0, none, 0), {asker}, {asker}, ForegroundRule::Foreground},
        {"its input attached to the foreground thread's", shared_with(0, 0, none, 0), {other}, {asker, true},
         ForegroundRule::Attached},
        {"it received the last input", shared_with(asker, 0, none, 0), {other}, {asker}, ForegroundRule::LastInput},
        {"it sent the last input, another received it", shared_with(editor, 0, none, 0), {other}, {asker}, none},
        {"started by the foreground process", shared_with(other, asker, ForegroundRule::Started, 0), {other}, {asker},
         ForegroundRule::Started},
        {"AllowSetForegroundWindow passed it on", shared_with(other, asker, ForegroundRule::Allowed, 0), {other},
         {asker}, ForegroundRule::Allowed},
        {"being debugged", shared_with(0, 0, none, 0), {other}, {asker, false, true}, ForegroundRule::Debugged},
        {"none of them: the lock time-out never expires", shared_with(0, 0, none, 0), {other}, {asker}, none},
        {"locked by another process, though it received the last input", shared_with(asker, 0, none, other),
         {other}, {asker}, ForegroundRule::Locked},
        {"locked by itself", shared_with(asker, 0, none, asker), {other}, {asker}, ForegroundRule::LastInput},
        {"a menu open, though it received the last input", shared_with(asker, 0, none, 0), {other, true}, {asker},
         ForegroundRule::MenuOpen},
        {"a menu open and no foreground window", shared_with(0, 0, none, 0), {0, true}, {asker}, ForegroundRule::MenuOpen},
    };
    for (const auto &row : cases) {
        const ForegroundRule rule = ForegroundDecided(row.shared, row.scene, row.asker);
        Expect(std::string("the foreground's rules: ") + row.what + ": " + RuleName(row.rule),
               rule == row.rule ? Holding() : NotHolding(std::string("decided ") + RuleName(rule)));
    }
    // A right is lost at the first input that goes to another process, and kept at one to itself.
    ForegroundShared shared = shared_with(0, asker, ForegroundRule::Started, 0);
    ForegroundInputTo(shared, asker, false);
    const ForegroundRule kept = ForegroundDecided(shared, {other}, {asker});
    shared.locked_by = other;
    ForegroundInputTo(shared, editor, true);
    const ForegroundRule lost = ForegroundDecided(shared, {other}, {asker});
    Expect("the foreground's rules: a started process's right kept at an input to itself, lost at one to another, "
           "and a click releases the lock",
           kept == ForegroundRule::LastInput && lost == none && shared.locked_by == 0 && shared.last_input == editor
               ? Holding()
               : NotHolding(std::string("after the input to itself: ") + RuleName(kept) + "; after the click elsewhere: " +
                            RuleName(lost)));
}

// The point a caption click aims at: one of the window's own caption, beside a window over a
// part of it (拡張編集's, a dialog) and beside a part that WM_NCHITTEST says is no caption (a
// button), and none, naming why, where one or the other takes it all. The windows are topmost,
// within the work area, and raised again before each case, so that no other program's window
// fails it; one that still lies over the caption is waited out, a few times, and named.
void CaptionPoints()
{
    WNDCLASSW kind{};
    kind.lpfnWndProc = CaptionedProcedure;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.lpszClassName = L"PokoranSelfTestWindow";
    RegisterClassW(&kind);
    RECT work;
    if (!WorkArea(work))
        Fail("the work area cannot be asked (error " + std::to_string(GetLastError()) + ")");
    const HWND window = CreateWindowExW(WS_EX_TOPMOST, kind.lpszClassName, L"captioned", WS_OVERLAPPEDWINDOW,
                                        work.left + 100, work.top + 100, 400, 200, nullptr, nullptr,
                                        kind.hInstance, nullptr);
    const HWND cover = CreateWindowExW(WS_EX_TOPMOST, kind.lpszClassName, L"the cover", WS_POPUP, 0, 0, 1, 1,
                                       nullptr, nullptr, kind.hInstance, nullptr);
    TITLEBARINFO bar{};
    bar.cbSize = sizeof bar;
    if (window == nullptr || cover == nullptr)
        Fail("cannot make a window with a caption, and one to cover it (error " + std::to_string(GetLastError()) + ")");
    ShowWindow(window, SW_SHOWNOACTIVATE);
    ShowWindow(cover, SW_SHOWNOACTIVATE);
    if (!GetTitleBarInfo(window, &bar))
        Fail("cannot measure the window's caption (error " + std::to_string(GetLastError()) + ")");
    const RECT &caption = bar.rcTitleBar;
    const LONG middle = (caption.left + caption.right) / 2;
    const RECT none{}, middle_part{middle - 60, caption.top - 4, middle + 60, caption.bottom + 4},
        all{caption.left - 4, caption.top - 4, caption.right + 4, caption.bottom + 4};
    const struct {
        const char *what;
        RECT over, not_caption;
        bool found;
        const char *named; // what `covered` names where none is found
    } cases[] = {
        {"its middle covered: a point of its own beside the cover", middle_part, none, true, ""},
        {"all of it covered: none, the cover named", all, none, false, "\"the cover\""},
        {"its middle no caption (a button, by WM_NCHITTEST): a point beside it", none, middle_part, true, ""},
        {"none of it caption: none, saying so", none, all, false, "not its caption (WM_NCHITTEST answered 8"},
    };
    for (const auto &row : cases) {
        NotCaption = row.not_caption;
        std::string seen;
        for (int attempt = 1;; ++attempt) {
            const RECT &over = IsRectEmpty(&row.over) ? RECT{work.left, work.top, work.left + 1, work.top + 1} : row.over;
            SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            SetWindowPos(cover, HWND_TOPMOST, over.left, over.top, over.right - over.left, over.bottom - over.top,
                         SWP_NOACTIVATE);
            POINT point{};
            std::string covered;
            const bool found = CaptionPoint(window, point, covered);
            const std::string at = "the point " + std::to_string(point.x) + " " + std::to_string(point.y);
            seen.clear();
            if (found && (WindowFromPoint(point) != window || PtInRect(&row.over, point)))
                seen = at + " is \"the cover\"'s";
            else if (found && PtInRect(&row.not_caption, point))
                seen = at + " is where the window says it has no caption";
            else if (found != row.found)
                seen = found ? at + " was found" : covered;
            else if (!found && covered.find(row.named) == std::string::npos)
                seen = std::string("it does not say ") + row.named + ": " + covered;
            const HWND other = seen.empty() ? nullptr : OtherProgramOver(caption);
            if (other == nullptr || attempt == 5)
                break;
            Say("another program's window over the self-test's caption, waited out (" + std::to_string(attempt) +
                " of 4): " + WindowSummary(other));
            Sleep(500);
        }
        Expect(std::string("the caption's point, ") + row.what, seen.empty() ? Holding() : NotHolding(seen));
    }
    NotCaption = none;
    DestroyWindow(cover);
    DestroyWindow(window);
}

} // namespace

void SelfTest()
{
    const std::string manifest = ManifestSelfTest();
    Expect("the manifest's mend, on its table and on a copy of this program",
           manifest.empty() ? Holding() : NotHolding(manifest));
    Sha384Examples();
    PartsNamedWhole();
    CheckPlaces();
    WaitsNameTheirConditions();
    LineReading();
    ForegroundRulesTable();
    CaptionPoints();
    RequireFailing("a known difference whose check holds fails, as gone",
                  [] { Require("a check that holds", Holding(), KnownIn(true, "known not to hold here")); },
                  "it unexpectedly passed, though known not to hold here (known not to hold here)");
}
