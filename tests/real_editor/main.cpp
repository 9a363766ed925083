// editor-tests: the tests in the real editor, one a run, a Windows program that runs the same on
// Windows and under Wine. Each mode is explained beside its branch in wmain.
//   editor-tests --list | --diagnose | --desktop PATH | --costs | --table | --self-test
//   editor-tests --error-mode [MODE] | --windows | --clear-desktop
//   editor-tests --module PATH --video PATH --kept FOLDER [--pictures FOLDER] TEST
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "desktop.h"
#include "harness.h"
#include "diagnosis.h"
#include "self_test.h"
#include "pictures.h"
#include "session.h"
#include "text.h"

namespace {

// The variable's value, or empty when it is not set; a value too long for a path is refused.
std::wstring Variable(const wchar_t *name)
{
    wchar_t value[MAX_PATH] = L"";
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    if (length >= MAX_PATH) {
        printf("%s is longer than a Windows path may be\n", Utf8FromWide(name).c_str());
        exit(2);
    }
    return value;
}

bool Exists(const std::wstring &path, bool folder)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

// A command line it cannot use exits 2.
int Usage()
{
    printf("usage: editor-tests --list | --table | --diagnose | --desktop PATH | --self-test | --windows | --clear-desktop\n"
           "       editor-tests --error-mode [MODE]\n"
           "       editor-tests --module PATH --video PATH --kept FOLDER [--pictures FOLDER] TEST\n");
    return 2;
}

// Skipped, or failed where every test is required.
int NotAtHand(const std::string &what)
{
    if (Variable(L"POKORAN_REQUIRE_EDITOR") == L"1") {
        printf("FAILED: %s, and POKORAN_REQUIRE_EDITOR=1 asks for every test in the real editor\n", what.c_str());
        return 1;
    }
    printf("skipped: %s\n", what.c_str());
    return 77;
}

// A part it cannot use: exit 2.
int Unusable(const char *variable, const std::wstring &value, const char *why)
{
    printf("%s is %s, which %s\n", variable, Utf8FromWide(value).c_str(), why);
    return 2;
}

// Every visible top-level window of another process, the topmost first, as a failure names it:
// a runner's consoles among them, before anything moves them.
std::vector<std::string> OtherProgramsWindows()
{
    std::vector<std::string> lines;
    for (HWND window : VisibleTopLevelWindows())
        if (ProcessOf(window) != GetCurrentProcessId())
            lines.push_back((window == GetForegroundWindow() ? "* " : "") + WindowSummary(window));
    return lines;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // --error-mode [MODE]: the program's error mode as it started, and once it cleared
    // SEM_NOGPFAULTERRORBOX. MODE (hexadecimal) is given first, as CTest's job gives it on Windows
    // (Wine passes none on to a child). It is for the test of the clearing (session.h).
    // The mode a job would give this program: only for the test of what follows.
    if (argc == 3 && wcscmp(argv[1], L"--error-mode") == 0)
        SetErrorMode(static_cast<UINT>(wcstoul(argv[2], nullptr, 16)));
    // First of all, so that a crash of this program, or of the editor, leaves a dump.
    ErrorModeCleared();
    if ((argc == 2 || argc == 3) && wcscmp(argv[1], L"--error-mode") == 0) {
        printf("error mode at its start: %s\nerror mode now: %s\n", ErrorModeText(ErrorModeAtStart()).c_str(),
               ErrorModeText(GetErrorMode()).c_str());
        return 0;
    }
    // --windows: every visible top-level window of other programs, one a line (title, class,
    // process). --clear-desktop: the same, then each of those windows minimized but the shell's, a
    // line for each.
    if (argc == 2 && (wcscmp(argv[1], L"--windows") == 0 || wcscmp(argv[1], L"--clear-desktop") == 0)) {
        const std::vector<std::string> others = OtherProgramsWindows();
        printf("%zu visible windows of other programs, the topmost first (* the foreground one):\n", others.size());
        for (const std::string &line : others)
            printf("  %s\n", line.c_str());
        if (wcscmp(argv[1], L"--clear-desktop") == 0) {
            const std::vector<std::string> done = OtherWindowsMinimized(0);
            printf("what was done, a line a window: %zu minimized, or left alone as the shell's\n", done.size());
            for (const std::string &line : done)
                printf("  %s\n", line.c_str());
            printf("the foreground window now: %s\n",
                   GetForegroundWindow() ? WindowSummary(GetForegroundWindow()).c_str() : "none");
        }
        return 0;
    }
    // --list: the tests, one a line: the name, and " exedit" for those that have 拡張編集.
    if (argc == 2 && wcscmp(argv[1], L"--list") == 0) {
        for (const EditorTest &test : EditorTests())
            printf("%s%s\n", test.name, test.needs == Needs::Exedit ? " exedit" : "");
        return 0;
    }
    // --diagnose: the machine as the tests meet it (diagnosis.h). That is its system, this
    // program's integrity level, session and desktop, the screen, the code page and locales, the
    // Japanese fonts, and every visible top-level window.
    if (argc == 2 && wcscmp(argv[1], L"--diagnose") == 0) {
        printf("%s", Diagnosis().c_str());
        return 0;
    }
    // --desktop PATH: a picture of the whole screen, as a BMP file.
    if (argc == 3 && wcscmp(argv[1], L"--desktop") == 0) {
        const bool written = WriteScreen(argv[2], nullptr);
        printf("%s: %s\n", Utf8FromWide(argv[2]).c_str(), written ? "the whole screen" : "cannot write it");
        return written ? 0 : 1;
    }
    // --costs: CTest's list of the tests (tests.txt), one a line: the name and the cost.
    if (argc == 2 && wcscmp(argv[1], L"--costs") == 0) {
        for (const EditorTest &test : EditorTests())
            printf("%s %u\n", test.name, test.cost);
        return 0;
    }
    // --table: the tests' table for the developers' guide, a Markdown row a test.
    if (argc == 2 && wcscmp(argv[1], L"--table") == 0) {
        for (const EditorTest &test : EditorTests())
            printf("| `real_editor_%s` | %s |\n", test.name, test.description);
        return 0;
    }
    // --self-test: the tests of the program's own parts that need no editor (self_test.h).
    if (argc == 2 && wcscmp(argv[1], L"--self-test") == 0) {
        bool ended = false;
        try {
            SelfTest();
        } catch (const TestFailed &) {
            ended = true;
        }
        printf("%s\n", CheckSummary().c_str());
        return ended || Checks().failed > 0 ? 1 : 0;
    }
    // --module PATH --video PATH --kept FOLDER TEST runs the test TEST with the module and the test
    // video given. A failed session keeps its screen and logs in FOLDER\TEST.
    // With --pictures, TEST is "pictures": the README's pictures, taken into that FOLDER.
    SessionFiles files;
    std::wstring pictures;
    int at = 1;
    for (; at + 1 < argc && wcsncmp(argv[at], L"--", 2) == 0; at += 2) {
        std::wstring *option = wcscmp(argv[at], L"--module") == 0     ? &files.module
                               : wcscmp(argv[at], L"--video") == 0    ? &files.video
                               : wcscmp(argv[at], L"--kept") == 0     ? &files.kept
                               : wcscmp(argv[at], L"--pictures") == 0 ? &pictures
                                                                      : nullptr;
        if (option == nullptr)
            return Usage();
        // A relative path is taken from the current folder.
        wchar_t full[MAX_PATH];
        const DWORD length = GetFullPathNameW(argv[at + 1], MAX_PATH, full, nullptr);
        *option = length > 0 && length < MAX_PATH ? full : argv[at + 1];
    }
    if (at + 1 != argc || files.module.empty() || files.video.empty() || files.kept.empty())
        return Usage();
    const std::string name = Utf8FromWide(argv[at]);
    const EditorTest pictures_taken{"pictures", Needs::Exedit, [] {}, "the README's pictures"};
    const EditorTest *test = pictures.empty() || name != "pictures" ? nullptr : &pictures_taken;
    std::string names;
    for (const EditorTest &known : EditorTests()) {
        names += std::string(" ") + known.name;
        if (name == known.name)
            test = &known;
    }
    if (test == nullptr) {
        printf("no test %s; the tests:%s\n", name.c_str(), names.c_str());
        return 2;
    }

    // The editor's parts come from the environment, as Windows paths: POKORAN_AVIUTL (aviutl.exe),
    // POKORAN_EXEDIT (the folder of exedit.auf and its companions), POKORAN_HOST_FILES (a folder of
    // files put beside aviutl.exe, patch.aul say). Without the editor, or 拡張編集 for a test that
    // has it, the test is skipped (exit 77), unless POKORAN_REQUIRE_EDITOR is 1: then it fails.
    files.aviutl = Variable(L"POKORAN_AVIUTL");
    files.exedit = Variable(L"POKORAN_EXEDIT");
    files.host_files = Variable(L"POKORAN_HOST_FILES");
    if (files.aviutl.empty())
        return NotAtHand("the editor is not at hand; run with POKORAN_AVIUTL=PATH\\aviutl.exe");
    if (!Exists(files.aviutl, false))
        return Unusable("POKORAN_AVIUTL", files.aviutl, "is not a file");
    if (test->needs == Needs::Exedit) {
        if (files.exedit.empty())
            return NotAtHand("拡張編集 is not at hand; run with POKORAN_EXEDIT=FOLDER (the folder of exedit.auf)");
        if (!Exists(files.exedit + L"\\exedit.auf", false))
            return Unusable("POKORAN_EXEDIT", files.exedit, "holds no exedit.auf");
    }
    if (!files.host_files.empty() && !Exists(files.host_files, true))
        return Unusable("POKORAN_HOST_FILES", files.host_files, "is not a folder");
    if (!Exists(files.module, false))
        return Unusable("--module", files.module, "is not a file");

    bool ended = false, todo = false;
    try {
        SessionBegin(files, name, test->needs == Needs::Exedit);
        if (test == &pictures_taken)
            TakePictures(pictures);
        else
            test->run();
        // A test that did not quit the editor last leaves it running: it must still be.
        if (EditorEverStarted() && !EditorQuitLast())
            Require("the editor is still running", EditorRunning());
    } catch (const TestFailed &failure) {
        ended = true;
        todo = failure.todo;
    }
    const bool failed = (ended && !todo) || Checks().failed > 0;
    SessionEnd(failed);
    // A test ends with "N checks, M failed" (", K todo"), then "passed: TEST", or "todo: TEST, ..."
    // where it met a known difference (harness.h). It exits 0 when the test passed or is todo, 1
    // when it failed.
    printf("%s\n", CheckSummary().c_str());
    // A test that met a known difference is "todo", as Wine's tests count todo_wine: it exits 0,
    // and the test command and the workflow's summary count it apart from those that passed.
    if (!failed && todo)
        printf("todo: %s, ended at a known difference\n", name.c_str());
    else if (!failed && Checks().todo > 0)
        printf("todo: %s, %d checks at a known difference\n", name.c_str(), Checks().todo);
    else if (!failed)
        printf("passed: %s\n", name.c_str());
    return failed ? 1 : 0;
}
