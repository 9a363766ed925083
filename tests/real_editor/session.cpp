#include "session.h"

#include <windows.h>

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "harness.h"
#include "desktop.h"
#include "probe_protocol.h"
#include "text.h"

namespace {

struct State {
    SessionFiles files;
    std::string name;
    bool exedit = false;  // the test has 拡張編集
    std::wstring exedit_in = L"."; // where in the editor's folder it is
    std::wstring work;    // the session's folder: the editor's folder and the probe's
    std::wstring folder;  // the editor's
    bool laid_out = false;
    HANDLE job = nullptr; // ends the editor when this program ends, however it ends
    HANDLE editor = nullptr;
    bool quit_last = false;
    bool ever_started = false;
    bool host_files_instead = false; // the test's own, not POKORAN_HOST_FILES
    LONG ending = 0; // set once by the session's end or by the watchdog, whichever comes first
    std::string embedded_manifest; // what the given aviutl.exe embeds, or empty
    std::string manifest_given;    // the manifest the session gave the editor
    std::string manifest_embedded_first; // the test's, for aviutl.exe to embed as given
    DWORD creation_flags = 0; // the editor's last CreateProcess
} Session;

UINT StartErrorMode = 0; // this program's, before ErrorModeCleared

bool IsFolder(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first
    // comparison a missing path would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The names in a folder, "." and ".." left out.
std::vector<std::wstring> Entries(const std::wstring &folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A missing folder gives the same empty list as an empty one, so callers cannot tell them
    // apart.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0)
            names.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Copies what is in `from` into `to`, folder by folder, replacing files of the same name. The
// result of CreateDirectoryW is not looked at, because the target may be there already, as the
// editor's own folder is. It makes one level only, so the parent of `to` must exist.
void CopyTree(const std::wstring &from, const std::wstring &to, const std::string &what)
{
    CreateDirectoryW(to.c_str(), nullptr);
    for (const std::wstring &name : Entries(from)) {
        const std::wstring source = from + L"\\" + name, target = to + L"\\" + name;
        if (IsFolder(source))
            CopyTree(source, target, what);
        else if (!CopyFileW(source.c_str(), target.c_str(), FALSE))
            Fail("cannot copy " + what + "'s " + Utf8FromWide(source) + " to the editor's folder (error " +
                 std::to_string(GetLastError()) + ")");
    }
}

// Works from the inside out, since RemoveDirectoryW takes only an empty folder. A path that does
// not exist goes to the else branch and nothing happens, so it can be called for leftovers that
// may not be there. Failures are not reported.
void RemoveTree(const std::wstring &path)
{
    if (IsFolder(path)) {
        for (const std::wstring &name : Entries(path))
            RemoveTree(path + L"\\" + name);
        RemoveDirectoryW(path.c_str());
    } else {
        // DeleteFileW refuses a read-only file, and CopyFileW carries that attribute over from the
        // source, so it is cleared first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    }
}

// The path with its 8.3 short names written out, so that two spellings of one place compare equal.
// A path that cannot be looked up, or whose long form does not fit, comes back as it was.
std::wstring LongPath(const std::wstring &path)
{
    wchar_t long_path[MAX_PATH];
    const DWORD length = GetLongPathNameW(path.c_str(), long_path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? long_path : path;
}

// Ignores case, as Windows file names do.
bool SamePath(const std::wstring &a, const std::wstring &b)
{
    return _wcsicmp(LongPath(a).c_str(), LongPath(b).c_str()) == 0;
}

// The plug-ins the editor loads from its own folder, by their file names' endings: what a
// host file of these kinds is, the editor must have loaded.
bool IsPlugin(const std::wstring &name)
{
    // The length test keeps the subtraction from going below zero, and leaves out a name that is
    // nothing but an ending. For patch.aul, 9 characters, the comparison starts at the sixth and
    // sees .aul.
    for (const wchar_t *kind : {L".aul", L".auf", L".aui", L".auo", L".auc"})
        if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, kind) == 0)
            return true;
    return false;
}

// The editor's code page, 932, asked for in its manifest (below): where the system's own is
// another (1252 on an English Windows), Windows 11 and Windows Server 2022 and later give it
// that of the manifest's locale, and Wine does too; a Japanese system gives 932 in any case.
// The manifest is the one beside aviutl.exe, or, where aviutl.exe embeds one (with which
// Windows ignores one beside it), that one with activeCodePage ja-JP added, in the session's
// copy; once the setup is named, by the files as they were given.
void CodePage932Given(const std::wstring &exe)
{
    // Before the look at what aviutl.exe embeds, so that the test's manifest is then found and
    // mended just as one that came with the file would be.
    if (!Session.manifest_embedded_first.empty()) {
        const std::string why = EmbedManifest(exe, Session.manifest_embedded_first);
        if (!why.empty())
            Fail("cannot give aviutl.exe the test's manifest: " + why);
    }
    // Put there in either case; it takes effect only where aviutl.exe embeds none.
    const std::wstring beside = BesideThisProgram(L"code_page_932.manifest");
    if (!CopyFileW(beside.c_str(), (exe + L".manifest").c_str(), FALSE))
        Fail("cannot put code_page_932.manifest (beside the test program) beside aviutl.exe");
    if (EmbeddedManifest(exe, Session.embedded_manifest)) {
        Session.manifest_given = WithCodePage932(Session.embedded_manifest);
        if (Session.manifest_given.empty())
            Fail("aviutl.exe embeds a manifest that is no assembly manifest:\n" + Session.embedded_manifest);
        const std::string why = EmbedManifest(exe, Session.manifest_given);
        if (!why.empty())
            Fail("cannot give the editor's copy of aviutl.exe its manifest with activeCodePage ja-JP: " + why);
        Say("aviutl.exe embeds a manifest, with which Windows ignores one beside it: the session's copy "
            "embeds it with activeCodePage ja-JP added, all else kept");
    } else {
        // StartChecks takes an empty string to mean that none is embedded, and words its failure
        // by that.
        Session.embedded_manifest.clear();
        // Kept so that StartChecks can show it if the code page turns out wrong.
        ReadWhole(beside, Session.manifest_given);
        Say("aviutl.exe embeds no manifest: the one beside it (activeCodePage ja-JP) is its own");
    }
}

// The editor's folder, as the test lays it out at its first start.
void LayOut(const Layout &layout)
{
    const std::wstring &folder = Session.folder;
    if (!CreateDirectoryW(folder.c_str(), nullptr) ||
        !CreateDirectoryW((folder + L"\\plugins").c_str(), nullptr))
        Fail("cannot make the editor's folder " + Utf8FromWide(folder));
    const std::wstring exe = folder + L"\\aviutl.exe";
    if (!CopyFileW(Session.files.aviutl.c_str(), exe.c_str(), FALSE))
        Fail("cannot copy " + Utf8FromWide(Session.files.aviutl) + " to the editor's folder");
    for (const std::wstring &place : layout.module_in)
        ModuleAdd(place);
    for (const auto &[file, path] : layout.files_put)
        if (!CopyFileW(BesideThisProgram(file.c_str()).c_str(), (folder + L"\\" + path).c_str(), FALSE))
            Fail("cannot put " + Utf8FromWide(file) + " (beside the test program) in the editor's folder as " +
                 Utf8FromWide(path));
    Session.exedit_in = layout.exedit_in;
    if (layout.exedit)
        CopyTree(Session.files.exedit, layout.exedit_in == L"." ? folder : folder + L"\\" + layout.exedit_in,
                 "拡張編集");
    if (!Session.files.host_files.empty())
        CopyTree(Session.files.host_files, folder, "POKORAN_HOST_FILES");
    Session.laid_out = true;
    SetupFound(folder, layout.exedit_in);
    std::string parts;
    for (const std::string &part : SetupParts())
        parts += (parts.empty() ? "" : ", ") + part;
    Say("the setup: " + parts + "; the screen " + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + " x " +
        std::to_string(GetSystemMetrics(SM_CYSCREEN)) + ", its work area " + WorkAreaText() + "; the foreground: " +
        ForegroundRulesName());
    // A run that says which setup it tests (the editors workflow's legs: "aviutl-1.10
    // exedit-0.92 patch.aul-r42") is that setup, in the parts this test has: 拡張編集 where it
    // has it, the host files where they are the run's.
    const char *expected = getenv("POKORAN_EXPECT_SETUP");
    std::vector<std::string> wanted;
    for (const char *word = expected ? expected : ""; *word;) {
        const size_t length = strcspn(word, " ");
        const std::string part(word, length);
        if (!part.empty() && (part.rfind("exedit-", 0) != 0 || layout.exedit) &&
            (part.rfind("patch.aul-", 0) != 0 || !Session.host_files_instead))
            wanted.push_back(part);
        word += length + (word[length] == ' ');
    }
    // A test that gives its own patch.aul in place of the run's has no patch.aul of the run's.
    std::vector<std::string> found;
    for (const std::string &part : SetupParts())
        if (part.rfind("patch.aul", 0) != 0 || !Session.host_files_instead)
            found.push_back(part);
    if (!wanted.empty())
        Require("the setup is the one this run tests (" + std::string(expected) + ")",
               wanted == found ? Holding() : NotHolding("it is " + parts));
    CodePage932Given(exe);
}

// The editor ready within the deadline: its main window shown, waiting for input, the probe
// in and watching.
Found Ready(DWORD deadline)
{
    // The milliseconds left, never below 0. Taking the difference as signed keeps it right when
    // GetTickCount wraps: a deadline of 0x10 seen from 0xFFFFFFF0 gives 32 ms, and a deadline that
    // has passed gives a negative number, made 0.
    const auto left = [deadline] {
        const LONG ms = static_cast<LONG>(deadline - GetTickCount());
        return static_cast<DWORD>(ms > 0 ? ms : 0);
    };
    HWND main;
    // Looks every 100 ms. The exit code is asked before the time left is, so an editor that ended
    // early is reported as that and not as a window that never came. The minute named in the
    // messages is the deadline Launch gives.
    while ((main = Named(Window::Main)) == nullptr || !IsWindowVisible(main)) {
        DWORD code = STILL_ACTIVE;
        if (!GetExitCodeProcess(Session.editor, &code))
            return NotHolding("its exit code cannot be asked (GetExitCodeProcess: error " +
                              std::to_string(GetLastError()) + ")");
        if (code != STILL_ACTIVE)
            return NotHolding("it exited, with code " + std::to_string(code) +
                              ", before its main window showed");
        if (left() == 0)
            return NotHolding(main ? "its main window is there, hidden, after a minute"
                                   : "no main window after a minute");
        Sleep(100);
    }
    // Returns 0 once the editor waits for input; running out of time and failing both give
    // something else. All the steps share one deadline, so each gets only what the earlier ones
    // left.
    if (WaitForInputIdle(Session.editor, left()) != 0)
        return NotHolding("its main window shown, it did not come to wait for input within a minute");
    const std::string why = InjectProbe(main, deadline);
    if (!why.empty())
        return NotHolding("its main window shown and waiting for input: " + why);
    // At least 1 ms, so that the probe is still asked when getting it in used up the time.
    const Found status = AskProbe("status", {}, left() > 0 ? left() : 1);
    return status.holds ? Holding() : NotHolding("the probe is in, and " + status.seen);
}

// What the editor's process has loaded from its folder: the modules' full paths.
std::vector<std::wstring> LoadedModules()
{
    const std::string listed = Require("the modules loaded in the editor's process listed", AskProbe("modules")).text;
    std::vector<std::wstring> modules;
    for (const std::string &line : Lines(listed))
        modules.push_back(WideFromUtf8(line));
    return modules;
}

// Compares whole paths, so a module of the same name loaded from another folder does not count.
// When it is not found, the message names the modules that did come from the editor's folder.
Found Loaded(const std::vector<std::wstring> &modules, const std::wstring &name)
{
    const std::wstring path = Session.folder + L"\\" + name;
    for (const std::wstring &module : modules)
        if (SamePath(module, path))
            return Holding();
    std::string listed;
    // The backslash at the end keeps a neighbouring folder whose name merely begins the same way
    // from matching.
    const std::wstring folder = LongPath(Session.folder) + L"\\";
    for (const std::wstring &module : modules)
        if (_wcsnicmp(LongPath(module).c_str(), folder.c_str(), folder.size()) == 0)
            listed += " " + Utf8FromWide(module.substr(module.find_last_of(L'\\') + 1));
    return NotHolding(Utf8FromWide(name) + " is in its folder, and not among the modules it loaded (of its folder:" +
                      listed + ")");
}

// Every start's checks: the code page, and the modules it must have loaded.
void StartChecks()
{
    const std::string code_page = WithoutLineEnd(Require("the editor's code page asked", AskProbe("codepage")).text);
    Require("the editor runs in code page 932, the module's",
           code_page == "932" ? Holding()
                              : NotHolding("it runs in code page " + code_page +
                                           ": neither the system's code page nor its manifest "
                                           "(activeCodePage ja-JP) gave it 932\n  the manifest aviutl.exe embeds: " +
                                           (Session.embedded_manifest.empty() ? "none" : "\n" + Session.embedded_manifest) +
                                           "\n  the manifest the session gave it" +
                                           (Session.embedded_manifest.empty() ? " (beside it)" : " (embedded in its copy)") +
                                           ":\n" + Session.manifest_given));
    // The editor's work area is the one the test places its windows and clicks in: the screen
    // less the taskbar's strip, from SystemParametersInfo and from its monitor alike.
    const std::string ours = WorkAreaText();
    const std::string editors = WithoutLineEnd(Require("the editor's work area asked", AskProbe("workarea")).text);
    Require("the editor's work area is this program's, " + ours + ", by SystemParametersInfo and by its monitor",
           editors == ours + "\t" + ours ? Holding() : NotHolding("the editor has " + editors));
    // Whether a crash of the editor would leave Windows Error Reporting's dump: said at every
    // start, and required by the test error_mode alone, so that a system that sets the flag
    // anyway fails that test, saying so, and not every test.
    const std::string asked = WithoutLineEnd(Require("the editor's error mode asked", AskProbe("errormode")).text);
    const UINT mode = static_cast<UINT>(strtoul(asked.c_str(), nullptr, 16));
    Say("the editor's error mode: " + ErrorModeText(mode) +
        ((mode & SEM_NOGPFAULTERRORBOX) ? ": a crash of it leaves no dump" : ": a crash of it leaves a dump"));
    const std::vector<std::wstring> modules = LoadedModules();
    const std::wstring exedit = Session.exedit_in == L"." ? L"exedit.auf" : Session.exedit_in + L"\\exedit.auf";
    if (Session.exedit && GetFileAttributesW(EditorFile(exedit).c_str()) != INVALID_FILE_ATTRIBUTES)
        Require("the editor loaded 拡張編集 (" + Utf8FromWide(exedit) + ")", Loaded(modules, exedit));
    if (!Session.files.host_files.empty())
        for (const std::wstring &name : Entries(Session.files.host_files))
            if (IsPlugin(name))
                Require("the editor loaded " + Utf8FromWide(name) + " (POKORAN_HOST_FILES)",
                       Loaded(modules, name));
}

// No other program's window over the points the test will click: every visible one minimized
// (desktop.h), saying what was done. Before the editor starts, and again once it is there, since
// a window of another program may take the foreground as the editor starts, as a console does.
void ClearTheWay(DWORD editor)
{
    for (const std::string &line : OtherWindowsMinimized(editor))
        Say(line);
}

// Given to SetFailureDetails by SessionBegin. Empty when the probe saw nothing, so that no heading
// stands alone.
std::string ProbeSaw()
{
    const std::string events = ArrivalsText();
    return events.empty() ? "" : "  the probe saw:\n" + WithoutLineEnd(events);
}

} // namespace

// Copies the screen into a bitmap whose pixels lie in this program's memory, then writes them
// after the two BMP headers. A part reaching over the screen's edge is cut to it; one wholly
// outside gives false and no file.
bool WriteScreen(const std::wstring &path, const RECT *part)
{
    RECT whole{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, shot = whole;
    if (part != nullptr && !IntersectRect(&shot, part, &whole))
        return false;
    const int width = shot.right - shot.left, height = shot.bottom - shot.top;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A positive height means the bottom row comes first, which is also the order in a BMP file,
    // so the pixels can be written as they lie.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Each row is filled up to a multiple of 4 bytes, as the format asks: a width of 1366 needs
    // 4098 bytes and takes 4100.
    const DWORD row = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    header.biSizeImage = row * static_cast<DWORD>(height);
    void *bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO *>(&header),
                                            DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    const bool copied = bitmap && BitBlt(memory, 0, 0, width, height, screen, shot.left, shot.top, SRCCOPY);
    // GDI may hold drawing calls back; this has the BitBlt done before the pixels are read
    // straight from memory.
    GdiFlush();
    bool written = false;
    if (FILE *file = copied ? _wfopen(path.c_str(), L"wb") : nullptr) {
        BITMAPFILEHEADER file_header{};
        file_header.bfType = 0x4d42; // "BM"
        file_header.bfOffBits = sizeof file_header + sizeof header;
        file_header.bfSize = file_header.bfOffBits + header.biSizeImage;
        written = fwrite(&file_header, sizeof file_header, 1, file) == 1 &&
                  fwrite(&header, sizeof header, 1, file) == 1 &&
                  fwrite(bits, header.biSizeImage, 1, file) == 1;
        // The file is closed whether or not the writes succeeded, and a failure to close counts
        // too, since the last bytes may go out only then.
        written = fclose(file) == 0 && written;
    }
    // A bitmap cannot be deleted while it is selected in a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    if (bitmap)
        DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return written;
}

namespace {

// What a failed session leaves for whoever looks into it: its screen, what reached the
// playback window, and the editor's windows.
void Keep()
{
    // Must run while the editor is still alive and the session's folder still there, since it
    // takes the live screen and lists the open windows. What an earlier failure of the same test
    // left is removed first, so the two are not mixed. Copies that fail are passed over: the test
    // has failed already.
    const std::wstring kept = Session.files.kept + L"\\" + WideFromUtf8(Session.name);
    RemoveTree(kept);
    CreateDirectoryW(Session.files.kept.c_str(), nullptr);
    CreateDirectoryW(kept.c_str(), nullptr);
    WriteScreen(kept + L"\\screen.bmp", nullptr);
    CopyFileW(ProbeFile(ProbeLogName).c_str(), (kept + L"\\probe-events.txt").c_str(), FALSE);
    if (FILE *file = _wfopen((kept + L"\\windows.txt").c_str(), L"wb")) {
        fprintf(file, "The desktop's visible top-level windows, the topmost first (* the foreground one):\n%s\n"
                      "The editor's windows (class, shown, menu, title):\n", DesktopWindowsList().c_str());
        for (HWND window : EditorWindows())
            fprintf(file, "%s\t%s\t%s\t%s\n", Utf8FromWide(ClassOf(window)).c_str(),
                    IsWindowVisible(window) ? "shown" : "hidden", GetMenu(window) ? "menu" : "-",
                    Utf8FromWide(TitleOf(window)).c_str());
        fclose(file);
    }
    Say("the session's screen and logs: " + Utf8FromWide(kept));
}

// Can be called when no editor runs. TerminateProcess returns before the process is gone, so up to
// 10 s are given for it to end; until then its files are in use and the folder cannot be removed.
void EndEditor()
{
    if (Session.editor != nullptr) {
        TerminateProcess(Session.editor, 1);
        WaitForSingleObject(Session.editor, 10000);
        CloseHandle(Session.editor);
        Session.editor = nullptr;
    }
    SetEditorProcess(0);
}

// Ends the session after its limit, so that a test that hangs ends with its editor: unless the
// session is ending already, it keeps what a failure leaves, ends the editor and the program at
// once, wherever the test stands.
DWORD WINAPI Watchdog(void *limit)
{
    // The pointer carries the number of seconds itself and is not an address.
    const DWORD seconds = static_cast<DWORD>(reinterpret_cast<uintptr_t>(limit));
    Sleep(seconds * 1000);
    // The exchange gives back the old value, so only the thread that finds 0 ends the session. If
    // SessionEnd came first, this thread has nothing left to do.
    if (InterlockedExchange(&Session.ending, 1) != 0)
        return 0;
    printf("FAILED: the session ran past its limit of %lu s\n", static_cast<unsigned long>(seconds));
    fflush(stdout);
    Keep();
    // Ends the editor together with whatever it started in the job; EndEditor then waits for it,
    // so that the folder can be removed.
    TerminateJobObject(Session.job, 1);
    EndEditor();
    RemoveTree(Session.work);
    // TerminateProcess does not write out buffered output, so what Keep said would be lost without
    // this.
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 1);
    return 1;
}

} // namespace

// For one session in the program's life: `ending` is never set back to 0, so a second SessionEnd
// would sleep for ever.
void SessionBegin(const SessionFiles &files, const std::string &name, bool exedit)
{
    Session.files = files;
    Session.name = name;
    Session.exedit = exedit;
    wchar_t temp[MAX_PATH] = L"";
    const DWORD temp_length = GetTempPathW(MAX_PATH, temp);
    // 0 is a failure, and MAX_PATH or more means the buffer was too small and holds no path.
    if (temp_length == 0 || temp_length >= MAX_PATH)
        Fail("no folder for temporary files (GetTempPath)");
    std::wstring temp_folder = LongPath(temp);
    if (!temp_folder.empty() && temp_folder.back() == L'\\')
        temp_folder.pop_back();
    // The process ID keeps programs running at the same time apart. IDs are used again, so a
    // folder left by an earlier program with the same one is removed first.
    Session.work = temp_folder + L"\\pokoran-editor-" + std::to_wstring(GetCurrentProcessId());
    RemoveTree(Session.work);
    if (!CreateDirectoryW(Session.work.c_str(), nullptr) ||
        !CreateDirectoryW((Session.work + L"\\probe").c_str(), nullptr))
        Fail("cannot make the session's folder " + Utf8FromWide(Session.work));
    // Only named here. LayOut makes it, and needs it not to exist yet.
    Session.folder = Session.work + L"\\editor";
    // Set in this program's own environment, which the editor inherits, since Launch gives
    // CreateProcessW none of its own.
    SetEnvironmentVariableW(L"POKORAN_PROBE_DIR", (Session.work + L"\\probe").c_str());
    // The editor in a job that ends it when this program ends, however it ends (CTest's timeout
    // included): on a runner's one desktop, an editor left over would take the next test's clicks.
    Session.job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Windows closes this program's handles however it ends; closing the job's last handle then
    // ends the editor.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (Session.job == nullptr ||
        !SetInformationJobObject(Session.job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        Fail("cannot make the job that ends the editor with the test (error " + std::to_string(GetLastError()) + ")");
    SetFailureDetails(ProbeSaw);
    const char *limit = getenv("POKORAN_SESSION_LIMIT");
    // Not set, zero, negative or not a number gives 240 s; "90" gives 90 s.
    const uintptr_t seconds = limit && atoi(limit) > 0 ? static_cast<uintptr_t>(atoi(limit)) : 240;
    // Last, since the watchdog uses the folder and the job made above. Closing the handle does not
    // stop the thread.
    CloseHandle(CreateThread(nullptr, 0, Watchdog, reinterpret_cast<void *>(seconds), 0, nullptr));
}

void SessionEnd(bool failed)
{
    // Going on would let the program leave, or remove the folder, while the watchdog is still
    // keeping what the failure left.
    if (InterlockedExchange(&Session.ending, 1) != 0)
        Sleep(INFINITE); // the watchdog ends the program
    SetFailureDetails(nullptr);
    if (failed)
        Keep();
    // After Keep, which needs the editor's windows, and before RemoveTree, since the files of a
    // running program cannot be deleted.
    EndEditor();
    if (Session.job != nullptr)
        CloseHandle(Session.job);
    Session.job = nullptr;
    RemoveTree(Session.work);
}

namespace {

void Launch(const Start &start)
{
    ClearTheWay(0);
    const std::wstring exe = Session.folder + L"\\aviutl.exe";
    std::wstring command = L"\"" + exe + L"\"";
    if (start.video)
        command += L" \"" + VideoFile() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // The system's default error mode, not this program's: see ErrorModeCleared.
    Session.creation_flags = CREATE_SUSPENDED | CREATE_DEFAULT_ERROR_MODE;
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, Session.creation_flags,
                        nullptr, Session.folder.c_str(), &startup, &started))
        Fail("cannot start " + Utf8FromWide(exe) + " (error " + std::to_string(GetLastError()) + ")");
    // In a job already, the job's limits hold for it too: CTest's, which sets the error mode,
    // lets this program's children leave it (libuv's SILENT_BREAKAWAY_OK).
    BOOL in_job = FALSE;
    IsProcessInJob(started.hProcess, nullptr, &in_job);
    Say("the editor started with " + CreationFlagsText(Session.creation_flags) +
        (in_job ? ", in this program's job already" : ", in no job before the session's") +
        "; this program's error mode is " + ErrorModeText(GetErrorMode()));
    if (!AssignProcessToJobObject(Session.job, started.hProcess)) {
        const DWORD error = GetLastError();
        TerminateProcess(started.hProcess, 1);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        Fail("cannot put the editor in the job that ends it with the test (error " + std::to_string(error) + ")");
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    Session.editor = started.hProcess;
    Session.quit_last = false;
    Session.ever_started = true;
    SetEditorProcess(started.dwProcessId);
    Require("the editor started: its main window shown, waiting for input, the probe in and watching",
           Ready(GetTickCount() + 60000));
    StartChecks();
    ClearTheWay(started.dwProcessId);
    Say("its main window brought to the foreground: " +
        Require("the editor's main window in the foreground", BroughtToForeground(Named(Window::Main))).text);
}

} // namespace

void EditorStart(const Layout &layout, const Start &start, Caller caller)
{
    const Step step(caller);
    if (layout.exedit && !Session.exedit)
        Fail("the test starts 拡張編集 without saying in its table that it needs it");
    if (Session.laid_out)
        Fail("EditorStart, a first start, in a folder laid out already: its layout would not be had; "
             "a later start is EditorRestart, or the folder is laid out afresh first (EditorFolderAfresh)");
    LayOut(layout);
    Launch(start);
}

void EditorRestart(const Start &start, Caller caller)
{
    const Step step(caller);
    if (!Session.laid_out)
        Fail("EditorRestart with no folder laid out: the first start is EditorStart");
    Launch(start);
}

void EditorQuit(Caller caller)
{
    const Step step(caller);
    RECT item;
    if (!ParseRect(Require("the menu bar's ファイル", AskProbe("itemrect", {"ファイル"})).text, item))
        Fail("the menu bar's ファイル is nowhere to click");
    ClickIn(item);
    ClickIn(Require("ファイル open, with 終了", Wait(5, {PopupItem("終了")})).rect);
    if (WaitForSingleObject(Session.editor, 20000) != WAIT_OBJECT_0) {
        std::string dialog;
        if (const HWND shown = Named(Window::Dialog))
            for (HWND child : Children(shown))
                dialog += " " + Utf8FromWide(TitleOf(child));
        Fail("the editor did not end within 20 s of ファイル → 終了" +
             (dialog.empty() ? "" : "; its dialog says:" + dialog));
    }
    DWORD code = 0;
    const bool asked = GetExitCodeProcess(Session.editor, &code);
    const DWORD error = GetLastError();
    CloseHandle(Session.editor);
    Session.editor = nullptr;
    SetEditorProcess(0);
    char hex[16];
    snprintf(hex, sizeof hex, "%#lx", static_cast<unsigned long>(code));
    Require("the editor ended through ファイル → 終了, with no fault",
           !asked            ? NotHolding("its exit code cannot be asked (GetExitCodeProcess: error " +
                                          std::to_string(error) + ")")
           : code < 0x80000000 ? Holding()
                               : NotHolding("it ended by the exception " + std::string(hex)));
    Session.quit_last = true;
}

void EditorStop(Caller caller)
{
    const Step step(caller);
    EndEditor();
    Session.quit_last = false;
}

void EditorFolderAfresh(Caller caller)
{
    const Step step(caller);
    EditorStop();
    RemoveTree(Session.folder);
    Session.laid_out = false;
}

Found EditorRunning()
{
    DWORD code = 0;
    if (Session.editor == nullptr)
        return NotHolding("no editor was started, or it was ended");
    if (!GetExitCodeProcess(Session.editor, &code))
        return NotHolding("its exit code cannot be asked (GetExitCodeProcess: error " + std::to_string(GetLastError()) + ")");
    if (code != STILL_ACTIVE)
        return NotHolding("the editor exited, with code " + std::to_string(code));
    return Holding();
}

bool EditorQuitLast() { return Session.quit_last; }

void ErrorModeCleared()
{
    StartErrorMode = GetErrorMode();
    SetErrorMode(StartErrorMode & ~SEM_NOGPFAULTERRORBOX);
}

UINT ErrorModeAtStart() { return StartErrorMode; }

std::string ErrorModeText(UINT mode)
{
    static const struct {
        UINT flag;
        const char *name;
    } flags[] = {{SEM_FAILCRITICALERRORS, "SEM_FAILCRITICALERRORS"},
                 {SEM_NOGPFAULTERRORBOX, "SEM_NOGPFAULTERRORBOX"},
                 {SEM_NOALIGNMENTFAULTEXCEPT, "SEM_NOALIGNMENTFAULTEXCEPT"},
                 {SEM_NOOPENFILEERRORBOX, "SEM_NOOPENFILEERRORBOX"}};
    char hex[16];
    snprintf(hex, sizeof hex, "%#x", mode);
    std::string names;
    UINT rest = mode;
    for (const auto &known : flags)
        if (mode & known.flag) {
            names += (names.empty() ? "" : " | ") + std::string(known.name);
            rest &= ~known.flag;
        }
    if (rest != 0) {
        char other[16];
        snprintf(other, sizeof other, "%#x", rest);
        names += (names.empty() ? "" : " | ") + std::string(other);
    }
    return std::string(hex) + " (" + (names.empty() ? "none" : names) + ")";
}

DWORD EditorCreationFlags() { return Session.creation_flags; }

std::string CreationFlagsText(DWORD flags)
{
    static const struct {
        DWORD flag;
        const char *name;
    } known[] = {{CREATE_SUSPENDED, "CREATE_SUSPENDED"}, {CREATE_DEFAULT_ERROR_MODE, "CREATE_DEFAULT_ERROR_MODE"}};
    std::string names;
    DWORD rest = flags;
    for (const auto &one : known)
        if (flags & one.flag) {
            names += (names.empty() ? "" : " | ") + std::string(one.name);
            rest &= ~one.flag;
        }
    if (rest != 0 || names.empty()) {
        char other[16];
        snprintf(other, sizeof other, "%#lx", static_cast<unsigned long>(rest));
        names += (names.empty() ? "" : " | ") + std::string(other);
    }
    return names;
}

Found ProgramRun(const std::wstring &arguments)
{
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) >= MAX_PATH)
        return NotHolding("this program's path is longer than a Windows path may be");
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherited, 0))
        return NotHolding("no pipe for its output (error " + std::to_string(GetLastError()) + ")");
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = startup.hStdError = write;
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + arguments;
    PROCESS_INFORMATION started{};
    // Its parent's error mode, as any program started without CREATE_DEFAULT_ERROR_MODE.
    const BOOL created = CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &started);
    const DWORD error = GetLastError();
    CloseHandle(write);
    if (!created) {
        CloseHandle(read);
        return NotHolding("it cannot be started (error " + std::to_string(error) + ")");
    }
    CloseHandle(started.hThread);
    // It prints a line or two, which the pipe holds until it is read, once the program ended.
    const bool ended = WaitForSingleObject(started.hProcess, 10000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(started.hProcess, 1);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hProcess);
    std::string output;
    char buffer[512];
    for (DWORD length; ReadFile(read, buffer, sizeof buffer, &length, nullptr) && length > 0;)
        output.append(buffer, length);
    CloseHandle(read);
    if (!ended)
        return NotHolding("it did not end within 10 s, printing: " + WithoutLineEnd(output));
    output = WithoutLineEnd(output);
    if (code != 0)
        return NotHolding("it ended with exit code " + std::to_string(code) + ", printing: " + output);
    return HoldingText(output);
}

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool EditorEverStarted() { return Session.ever_started; }

void ModuleAdd(const std::wstring &folder, Caller caller)
{
    const Step step(caller);
    const std::wstring target = Session.folder + L"\\" + folder;
    for (size_t slash = target.find(L'\\', Session.folder.size() + 1); slash != std::wstring::npos;
         slash = target.find(L'\\', slash + 1))
        CreateDirectoryW(target.substr(0, slash).c_str(), nullptr);
    CreateDirectoryW(target.c_str(), nullptr);
    if (!CopyFileW(Session.files.module.c_str(), (target + L"\\pokoran.auf").c_str(), FALSE))
        Fail("cannot put pokoran.auf in " + Utf8FromWide(target));
}

void ModuleRemove(const std::wstring &folder, Caller caller)
{
    const Step step(caller);
    if (!DeleteFileW((Session.folder + L"\\" + folder + L"\\pokoran.auf").c_str()))
        Fail("cannot remove pokoran.auf from " + Utf8FromWide(folder));
}

void AviutlEmbedding(const std::string &manifest, Caller caller)
{
    const Step step(caller);
    if (Session.laid_out)
        Fail("the manifest for aviutl.exe is given before the editor's first start");
    Session.manifest_embedded_first = manifest;
}

// Reads the copy as it is now, with activeCodePage added, where Session.embedded_manifest holds
// what it embedded before that.
std::string EditorManifest()
{
    std::string manifest;
    return EmbeddedManifest(EditorFile(L"aviutl.exe"), manifest) ? manifest : "";
}

void EditorFolderLaidOut(const Layout &layout, Caller caller)
{
    const Step step(caller);
    if (!Session.laid_out)
        LayOut(layout);
}

void HostFilesInstead(const std::vector<std::pair<std::wstring, std::string>> &files, Caller caller)
{
    const Step step(caller);
    if (Session.laid_out)
        Fail("the host files are given before the editor's first start");
    Session.files.host_files = Session.work + L"\\host-files";
    Session.host_files_instead = true;
    CreateDirectoryW(Session.files.host_files.c_str(), nullptr);
    for (const auto &[name, content] : files) {
        FILE *file = _wfopen((Session.files.host_files + L"\\" + name).c_str(), L"wb");
        if (file == nullptr || fwrite(content.data(), 1, content.size(), file) != content.size() ||
            fclose(file) != 0)
            Fail("cannot write the host file " + Utf8FromWide(name));
    }
}

// Only builds the path; the file need not exist.
std::wstring EditorFile(const std::wstring &name) { return Session.folder + L"\\" + name; }

// Launch asks for it before it starts the editor, so a missing video fails by its own name and not
// as something the editor did.
std::wstring VideoFile()
{
    if (GetFileAttributesW(Session.files.video.c_str()) == INVALID_FILE_ATTRIBUTES)
        Fail("no test video at " + Utf8FromWide(Session.files.video));
    return Session.files.video;
}

bool ReadWhole(const std::wstring &path, std::string &text)
{
    text.clear();
    FILE *file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    for (size_t length; (length = fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, length);
    fclose(file);
    return true;
}

Found AskProbe(const std::string &verb, const std::vector<std::string> &words, DWORD timeout_ms)
{
    std::string request = verb;
    for (size_t i = 0; i < words.size(); ++i)
        request += (i == 0 ? " " : "\t") + words[i];
    const HWND main = Named(Window::Main);
    if (main == nullptr)
        return NotHolding("the editor's main window is not there to ask the probe " + verb);
    static WPARAM requests = 0;
    const std::string number = std::to_string(++requests);
    const std::wstring reply_path = ProbeFile(ProbeReplyName);
    DeleteFileW(reply_path.c_str());
    FILE *file = _wfopen(ProbeFile(ProbeRequestName).c_str(), L"wb");
    if (file == nullptr)
        return NotHolding("cannot write the probe's request file");
    fprintf(file, "%s\t%s", number.c_str(), request.c_str());
    fclose(file);
    DWORD_PTR ignored;
    if (!SendMessageTimeoutW(main, RegisterWindowMessageW(ProbeRequestMessageName), requests, 0,
                             SMTO_NORMAL | SMTO_ABORTIFHUNG, timeout_ms, &ignored))
        return NotHolding("the probe did not answer " + verb + " within " +
                          std::to_string(timeout_ms) + " ms");
    std::string reply;
    if (!ReadWhole(reply_path, reply) || reply.compare(0, number.size() + 1, number + "\n") != 0)
        return NotHolding("the probe wrote no reply to " + verb);
    reply.erase(0, number.size() + 1);
    const size_t done = sizeof ProbeDone - 1, not_done = sizeof ProbeNotDone - 1;
    if (reply.compare(0, done, ProbeDone) == 0)
        return HoldingText(reply.substr(done));
    if (reply.compare(0, not_done, ProbeNotDone) == 0)
        return NotHolding("the probe, asked " + request + ": " + WithoutLineEnd(reply.substr(not_done)));
    return NotHolding("the probe's reply to " + verb + " has no status: " + WithoutLineEnd(reply));
}

std::string InjectProbe(HWND main, DWORD deadline)
{
    const std::wstring probe = BesideThisProgram(L"editor-probe.dll");
    const HMODULE module = LoadLibraryW(probe.c_str());
    const auto entry = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void *>(GetProcAddress(module, "ProbeEntryHook")));
    if (entry == nullptr)
        return "cannot load editor-probe.dll beside the test program";
    const HHOOK hook =
        SetWindowsHookExW(WH_GETMESSAGE, entry, module, GetWindowThreadProcessId(main, nullptr));
    if (hook == nullptr)
        return "cannot hook the editor's thread (error " + std::to_string(GetLastError()) + ")";
    // The editor's thread runs the hook with the next message it takes; until the probe has
    // settled in, nobody answers the ping.
    Found ping;
    do {
        PostMessageW(main, WM_NULL, 0, 0);
        Sleep(50);
        const LONG left = static_cast<LONG>(deadline - GetTickCount());
        ping = AskProbe("ping", {}, left > 1000 ? 1000 : left > 0 ? left : 1);
    } while (!ping.holds && static_cast<LONG>(deadline - GetTickCount()) > 0);
    UnhookWindowsHookEx(hook);
    return ping.holds ? "" : "the probe did not come in: " + ping.seen;
}

namespace {

struct KnownPart {
    const wchar_t *part, *main_file;
    const char *hash; // "sha384-" and the digest in base64
};

const KnownPart KnownParts[] = {
#include "known_parts.inc"
};

std::vector<std::string> Parts;

// SHA-384 (FIPS 180-4: SHA-512's rounds from SHA-384's start, the first 48 bytes of the digest),
// here rather than from bcrypt, which under Wine takes half a second to come up in each process.
const uint64_t Rounds[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

uint64_t Rotated(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

void Block(uint64_t state[8], const unsigned char *block)
{
    uint64_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = 0;
        for (int j = 0; j < 8; ++j)
            w[i] = (w[i] << 8) | block[i * 8 + j];
    }
    for (int i = 16; i < 80; ++i)
        w[i] = w[i - 16] + (Rotated(w[i - 15], 1) ^ Rotated(w[i - 15], 8) ^ (w[i - 15] >> 7)) + w[i - 7] +
               (Rotated(w[i - 2], 19) ^ Rotated(w[i - 2], 61) ^ (w[i - 2] >> 6));
    uint64_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5],
             g = state[6], h = state[7];
    for (int i = 0; i < 80; ++i) {
        const uint64_t t1 = h + (Rotated(e, 14) ^ Rotated(e, 18) ^ Rotated(e, 41)) + ((e & f) ^ (~e & g)) +
                            Rounds[i] + w[i];
        const uint64_t t2 = (Rotated(a, 28) ^ Rotated(a, 34) ^ Rotated(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    const uint64_t after[8] = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i)
        state[i] += after[i];
}

// The file's SHA-384; false when it cannot be read.
bool Sha384(const std::wstring &path, unsigned char digest[48])
{
    FILE *file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return false;
    uint64_t state[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
                         0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
    std::vector<unsigned char> data(65536 + 256);
    uint64_t total = 0;
    for (size_t length;;) {
        length = fread(data.data(), 1, 65536, file);
        total += length;
        if (length < 65536) { // the last part: padded, the length in bits at its end
            data[length++] = 0x80;
            while (length % 128 != 112)
                data[length++] = 0;
            for (int i = 0; i < 8; ++i)
                data[length++] = 0;
            for (int i = 7; i >= 0; --i)
                data[length++] = static_cast<unsigned char>((total * 8) >> (8 * i));
        }
        for (size_t at = 0; at + 128 <= length; at += 128)
            Block(state, data.data() + at);
        if (length != 65536)
            break;
    }
    const bool read = !ferror(file);
    fclose(file);
    for (int i = 0; i < 48; ++i)
        digest[i] = static_cast<unsigned char>(state[i / 8] >> (56 - 8 * (i % 8)));
    return read;
}

// The file's SHA-384 as the table writes it ("sha384-" and the digest in base64), or empty when
// it cannot be read.
std::string FileHash(const std::wstring &path)
{
    unsigned char digest[48];
    if (!Sha384(path, digest))
        return "";
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text = "sha384-";
    for (int i = 0; i < 48; i += 3) { // 48 bytes: 64 characters, no padding
        const unsigned v = digest[i] << 16 | digest[i + 1] << 8 | digest[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            text += alphabet[(v >> shift) & 63];
    }
    return text;
}

} // namespace

std::string FileSha384Hex(const std::wstring &path)
{
    unsigned char digest[48];
    if (!Sha384(path, digest))
        return "";
    std::string hex;
    for (unsigned char byte : digest) {
        char two[3];
        snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

void SetupPartsInstead(const std::vector<std::string> &parts) { Parts = parts; }

void SetupFound(const std::wstring &editor_folder, const std::wstring &exedit_in)
{
    Parts.clear();
    for (const wchar_t *file : {L"aviutl.exe", L"exedit.auf", L"patch.aul"}) {
        const bool exedit = wcscmp(file, L"exedit.auf") == 0 && exedit_in != L".";
        const std::wstring path = editor_folder + L"\\" + (exedit ? exedit_in + L"\\" : L"") + file;
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        const std::string hash = FileHash(path);
        std::string name = Utf8FromWide(file) + " (not a part the table knows)";
        for (const KnownPart &known : KnownParts)
            if (_wcsicmp(known.main_file, file) == 0 && hash == known.hash)
                name = Utf8FromWide(known.part);
        Parts.push_back(name);
    }
}

const std::vector<std::string> &SetupParts() { return Parts; }

bool InSetup(const char *part)
{
    for (const std::string &found : Parts)
        if (found == part)
            return true;
    return false;
}

namespace {

const WORD NEUTRAL = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

const char ActiveCodePage[] =
    "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">ja-JP</activeCodePage>";

// An element's tag in the manifest, by its local name, whatever its namespace prefix.
struct Tag {
    size_t at = std::string::npos; // its '<'
    size_t end = 0;                // past its '>'
    std::string prefix;            // "asmv3:", or ""
    bool closes_itself = false;    // "<name/>"
};

bool NameChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }

// The first start tag (or, with `closing`, end tag) of the element `name`.
Tag Find(const std::string &xml, const std::string &name, bool closing)
{
    Tag tag;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        size_t name_at = at + 1;
        if (closing != (name_at < xml.size() && xml[name_at] == '/'))
            continue;
        if (closing)
            ++name_at;
        size_t colon = name_at;
        while (colon < xml.size() && NameChar(xml[colon]))
            ++colon;
        const bool prefixed = colon < xml.size() && xml[colon] == ':';
        const size_t local = prefixed ? colon + 1 : name_at;
        if (xml.compare(local, name.size(), name) != 0)
            continue;
        const size_t after = local + name.size();
        if (after >= xml.size() || !(isspace(static_cast<unsigned char>(xml[after])) || xml[after] == '>' ||
                                     xml[after] == '/'))
            continue;
        const size_t close = xml.find('>', after);
        if (close == std::string::npos)
            return tag;
        tag.at = at;
        tag.end = close + 1;
        tag.prefix = xml.substr(name_at, local - name_at);
        tag.closes_itself = xml[close - 1] == '/';
        return tag;
    }
    return tag;
}

BOOL CALLBACK FirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found)
{
    *reinterpret_cast<WORD *>(found) = language;
    return FALSE;
}

std::string Error(const std::string &what) { return what + " (error " + std::to_string(GetLastError()) + ")"; }

} // namespace

bool EmbeddedManifest(const std::wstring &exe, std::string &manifest)
{
    manifest.clear();
    const HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (image == nullptr)
        return false;
    const HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    const HGLOBAL loaded = resource ? LoadResource(image, resource) : nullptr;
    const void *bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes != nullptr)
        manifest.assign(static_cast<const char *>(bytes), SizeofResource(image, resource));
    FreeLibrary(image);
    return resource != nullptr;
}

std::string WithCodePage932(const std::string &manifest)
{
    const Tag assembly_end = Find(manifest, "assembly", true);
    if (assembly_end.at == std::string::npos)
        return "";
    std::string mended = manifest;
    const Tag code_page = Find(manifest, "activeCodePage", false);
    if (code_page.at != std::string::npos) {
        if (code_page.closes_itself)
            return mended.replace(code_page.at, code_page.end - code_page.at, ActiveCodePage);
        const size_t value_end = manifest.find('<', code_page.end);
        if (value_end == std::string::npos)
            return "";
        return mended.replace(code_page.end, value_end - code_page.end, "ja-JP");
    }
    const Tag settings = Find(manifest, "windowsSettings", false);
    if (settings.at != std::string::npos) {
        if (settings.closes_itself)
            return mended.replace(settings.at, settings.end - settings.at,
                                  "<" + settings.prefix + "windowsSettings>" + ActiveCodePage + "</" +
                                      settings.prefix + "windowsSettings>");
        return mended.insert(settings.end, ActiveCodePage);
    }
    // An application of its own: one of the compatibility section's is another element.
    return mended.insert(assembly_end.at, std::string("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">"
                                                      "<windowsSettings>") +
                                              ActiveCodePage + "</windowsSettings></application>");
}

std::string EmbedManifest(const std::wstring &exe, const std::string &manifest)
{
    WORD language = NEUTRAL;
    if (const HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        EnumResourceLanguagesW(image, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), FirstLanguage,
                               reinterpret_cast<LONG_PTR>(&language));
        FreeLibrary(image);
    }
    const HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
    if (update == nullptr)
        return Error("BeginUpdateResource on " + Utf8FromWide(exe));
    if (!UpdateResourceW(update, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), language,
                         const_cast<char *>(manifest.data()), static_cast<DWORD>(manifest.size()))) {
        const std::string failed = Error("UpdateResource");
        EndUpdateResourceW(update, TRUE);
        return failed;
    }
    if (!EndUpdateResourceW(update, FALSE))
        return Error("EndUpdateResource");
    return "";
}

std::string ManifestSelfTest()
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                             "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">";
    const std::string controls = "<dependency><dependentAssembly><assemblyIdentity type=\"win32\" "
                                 "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"/>"
                                 "</dependentAssembly></dependency>";
    const std::string compatibility = "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">"
                                      "<application><supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"
                                      "</application></compatibility>";
    const std::string added = "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>" +
                              std::string(ActiveCodePage) + "</windowsSettings></application>";
    const std::string dpi = "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>";
    const struct {
        const char *what;
        std::string manifest, mended;
    } cases[] = {
        {"common controls only: an application added, the rest kept", head + controls + "</assembly>",
         head + controls + added + "</assembly>"},
        {"a compatibility section's application is not the asm.v3 one",
         head + compatibility + "</assembly>", head + compatibility + added + "</assembly>"},
        {"windowsSettings under prefixes: activeCodePage put into it",
         head + "<asmv3:application xmlns:asmv3=\"urn:schemas-microsoft-com:asm.v3\"><asmv3:windowsSettings>" + dpi +
             "</asmv3:windowsSettings></asmv3:application></assembly>",
         head + "<asmv3:application xmlns:asmv3=\"urn:schemas-microsoft-com:asm.v3\"><asmv3:windowsSettings>" +
             ActiveCodePage + dpi + "</asmv3:windowsSettings></asmv3:application></assembly>"},
        {"another activeCodePage: given ja-JP",
         head + "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings><activeCodePage "
                "xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>"
                "</windowsSettings></application></assembly>",
         head + added + "</assembly>"},
        {"no assembly manifest: refused", "MZ not a manifest", ""},
    };
    for (const auto &row : cases) {
        const std::string got = WithCodePage932(row.manifest);
        if (got != row.mended)
            return std::string(row.what) + ": got\n" + got + "\n  expected\n" + row.mended;
    }

    // Embedded into a copy of this program, read back, and mended there as a session does.
    wchar_t self[MAX_PATH], temp[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) >= MAX_PATH || GetTempPathW(MAX_PATH, temp) == 0)
        return "no path for a copy of this program";
    const std::wstring copy = std::wstring(temp) + L"pokoran-manifest-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    if (!CopyFileW(self, copy.c_str(), FALSE))
        return Error("cannot copy this program to " + Utf8FromWide(copy));
    std::string failed, read;
    const std::string plain = head + controls + "</assembly>";
    if (std::string why = EmbedManifest(copy, plain); !why.empty())
        failed = "embedding a manifest: " + why;
    else if (!EmbeddedManifest(copy, read) || read != plain)
        failed = "the manifest embedded is not the one read back: " + read;
    else if (std::string why = EmbedManifest(copy, WithCodePage932(read)); !why.empty())
        failed = "embedding the mended manifest: " + why;
    else if (!EmbeddedManifest(copy, read) || read != WithCodePage932(plain))
        failed = "the mended manifest is not the one read back: " + read;
    DeleteFileW(copy.c_str());
    return failed;
}
