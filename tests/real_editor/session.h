// One session of the editor: a folder of its own for each test (aviutl.exe, the module in
// plugins\, 拡張編集 and the host files beside it, as a test asks), the editor started there as a
// user starts it, in a job that ends it with the test, and ended, or quit as a user quits it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "harness.h"

// What the test program was given: by its command line, the module, the video and where a
// failed session keeps its logs; by the environment (POKORAN_AVIUTL, POKORAN_EXEDIT,
// POKORAN_HOST_FILES, as Windows paths), the editor's parts.
struct SessionFiles {
    std::wstring module, video, kept;
    std::wstring aviutl, exedit, host_files; // empty: not given
};

// The editor's folder as its first start lays it out. A restart keeps the folder, with the
// editor's settings and plug-ins in it, as they are, and takes no layout.
struct Layout {
    std::vector<std::wstring> module_in{L"plugins"}; // folders of the editor's folder
    bool exedit = false; // 拡張編集: for a test that declares it needs it
    std::wstring exedit_in = L"."; // the folder of the editor's folder it is put in
    // Files beside the test program put into the editor's folder, each under a path of its own
    // there (a plug-in of the tests' own: many-commands.auf as plugins\\aaa-many-commands-300.auf).
    std::vector<std::pair<std::wstring, std::wstring>> files_put = {};
};

// How the editor is started, at any start.
struct Start {
    bool video = false; // the test video opened
};

// It is the same on Windows and under Wine: the program that runs the tests is a Windows program,
// and starts the editor as Windows programs do. What only Linux needs (an X display, a Wine
// server) is had before it starts, by tests/real_editor/run.
// Begins the session of the test NAME; `exedit`: the test has 拡張編集.
void SessionBegin(const SessionFiles &files, const std::string &name, bool exedit);
// Ends it: a failed session keeps its screen and logs; the editor is ended, its folder removed.
void SessionEnd(bool failed);

// Every start checks, before the test goes on, that the editor runs in code page 932 (the
// module's texts are code page 932 bytes), that the probe is in and watching, and that the
// editor loaded each module of its folder that it must: 拡張編集 where the test has it, and every
// plug-in among the host files (patch.aul, say).
// The editor's first start, in a folder laid out afresh: it starts and is waited for, within one
// minute, until its main window shows, it waits for input (a dialog it shows while it starts is
// up by then), and the probe is in and watching; then the checks above are made, each with a
// deadline of its own, and its main window is brought to the foreground. It says which setup it
// has (below), and with POKORAN_EXPECT_SETUP ("aviutl-1.10 exedit-0.92 patch.aul-r42", as the
// editors workflow gives it) fails when that is not the setup. Fails when the folder is laid
// out already: a layout asked for then would not be had.
void EditorStart(const Layout &layout = {}, const Start &start = {}, Caller caller = Here());
// A later start in the folder as the editor and the test left it, in the same way.
void EditorRestart(const Start &start = {}, Caller caller = Here());
// Quits the editor as a user does, through ファイル → 終了 clicked in its menu bar, and waits
// until it has ended, with no fault.
void EditorQuit(Caller caller = Here());
// Ends the editor at once, keeping its folder and its settings there for the next start. For
// what the editor saves, quit it as a user does instead.
void EditorStop(Caller caller = Here());
Found EditorRunning();
// The editor ended and its folder removed: the next start lays it out afresh.
void EditorFolderAfresh(Caller caller = Here());
// Whether the editor was quit, not stopped, last: a test ended that way leaves no editor.
bool EditorQuitLast();
// Whether the test started the editor at all.
bool EditorEverStarted();

// pokoran.auf put into, or taken out of, a folder of the editor's folder, as a user does while
// the editor is not running.
void ModuleAdd(const std::wstring &folder, Caller caller = Here());
void ModuleRemove(const std::wstring &folder, Caller caller = Here());

// The session's host files, for the test of the check of them: a folder of the session's own,
// made now, with the files given (name, content), in place of POKORAN_HOST_FILES.
void HostFilesInstead(const std::vector<std::pair<std::wstring, std::string>> &files, Caller caller = Here());

// For the test of the manifest's mend: the session's aviutl.exe as if it were given embedding
// MANIFEST (its copy made to embed it before anything else), and what that copy embeds once
// the session has laid it out ("" for none).
void AviutlEmbedding(const std::string &manifest, Caller caller = Here());
std::string EditorManifest();
// The editor's folder laid out as its first start lays it out, without starting it.
void EditorFolderLaidOut(const Layout &layout = {}, Caller caller = Here());

// The error mode, by which a crash leaves a dump. Windows Error Reporting writes one only for a
// process whose error mode lacks SEM_NOGPFAULTERRORBOX. On Windows, CTest starts each test in a
// job that sets that flag (DIE_ON_UNHANDLED_EXCEPTION), and a child inherits its parent's mode.
// So this program clears the flag first of all, and starts the editor with the system's default
// mode (CREATE_DEFAULT_ERROR_MODE); every start says the editor's mode, and the test
// error_mode requires it clear. Wine passes no error mode on to a child (measured), nor does
// its job set one.

// Clears SEM_NOGPFAULTERRORBOX from this program's error mode, as wmain does first of all; the
// mode it had before is kept for ErrorModeAtStart.
void ErrorModeCleared();
UINT ErrorModeAtStart();
// "0x8003 (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX)", "0 (none)".
std::string ErrorModeText(UINT mode);
// The flags the editor was last created with (CreateProcess's), and as the report names them.
DWORD EditorCreationFlags();
std::string CreationFlagsText(DWORD flags);
// This program started again with ARGUMENTS, waited for within ten seconds: holds once it ended
// with exit code 0, `text` what it printed; otherwise `seen` says why, with that.
Found ProgramRun(const std::wstring &arguments);
// Whether the program runs under Wine (ntdll has wine_get_version).
bool UnderWine();

// A file of the editor's folder, as the editor writes it (aviutl.ini, aviutl.key).
std::wstring EditorFile(const std::wstring &name);
// The test video's path, as the editor opens it.
std::wstring VideoFile();

// The screen, or the part of it given, as a 24-bit BMP file.
bool WriteScreen(const std::wstring &path, const RECT *part);

// Asking the probe (probe.cpp) inside the editor, on the editor's own user-interface thread.

// The request "VERB WORD\tWORD...": holds when the probe answered and did it, the reply in
// `value`; otherwise `seen` says why (the probe does not answer, or its "no such ...").
// The probe is given at most `timeout_ms` to answer.
Found AskProbe(const std::string &verb, const std::vector<std::string> &words = {},
               DWORD timeout_ms = 5000);

// The whole of the file at `path`; false, and `text` empty, when it cannot be opened.
bool ReadWhole(const std::wstring &path, std::string &text);

// Puts the probe into the editor's user-interface thread with a window hook, through the main
// window, and waits until it answers, at most until `deadline` (GetTickCount); empty when it
// is in, otherwise why not.
std::string InjectProbe(HWND main, DWORD deadline);

// The setup a session runs in: which of the editor's parts it was given, named as the fetcher's
// table names them (aviutl-1.10, exedit-0.93rc1, patch.aul-r42), by their main files' hashes.
// Where a setup behaves otherwise than AviUtl 1.00 with 拡張編集 0.92 in what a test sees, the
// check says so for that part, and why (KnownIn(InSetup(PART), WHY), harness.h), as Wine's tests
// mark what differs between Windows versions.

// The parts of the editor's folder, found among aviutl.exe, exedit.auf (in the folder
// `exedit_in` of it, "." for beside aviutl.exe) and the host files: their names, or for a file of
// none of them "FILE (not a part the table knows)".
void SetupFound(const std::wstring &editor_folder, const std::wstring &exedit_in = L".");
const std::vector<std::string> &SetupParts();
// Whether the setup holds the part.
bool InSetup(const char *part);

// The file's SHA-384 in hexadecimal, as the standard's examples give it; empty when it cannot be
// read.
std::string FileSha384Hex(const std::wstring &path);
// For the program's self-test: the setup taken to hold these parts.
void SetupPartsInstead(const std::vector<std::string> &parts);

// The editor's code page, 932, from a manifest, whatever its aviutl.exe embeds.
//
// Windows makes a program's activation context from the manifest that its exe embeds as the
// resource RT_MANIFEST 1 (CREATEPROCESS_MANIFEST_RESOURCE_ID) and, only where it embeds none,
// from the file EXE.manifest beside it; Windows 10 1903 and later take the process's ANSI code
// page from that manifest's activeCodePage (ja-JP: 932). Wine does the same. So the session's
// copy of an aviutl.exe that embeds one gets that manifest back with activeCodePage ja-JP added
// and every other element kept (the common controls it asks for, its DPI awareness...); one that
// embeds none gets the manifest beside it.

// The manifest EXE embeds as RT_MANIFEST 1, as its bytes; false when it embeds none.
bool EmbeddedManifest(const std::wstring &exe, std::string &manifest);

// The manifest with activeCodePage ja-JP: put into its windowsSettings, or into a
// windowsSettings added to its asm.v3 application, or into an application added before its
// end; an activeCodePage it has already is given ja-JP. Empty when it is no assembly manifest.
std::string WithCodePage932(const std::string &manifest);

// EXE's RT_MANIFEST 1 made MANIFEST, in the language the one there had (or neutral); empty
// when it is done, else what failed.
std::string EmbedManifest(const std::wstring &exe, const std::string &manifest);

// The tests of the above on a table of manifests and a copy of this program: "" when they
// hold, else the first that failed. Needs no editor.
std::string ManifestSelfTest();

// The test video that make-avi.exe makes (make_avi.cpp) and the tests open: its length, by
// which a test knows the whole of it is there.

const unsigned TestVideoFrames = 3000; // 96 x 72, 10 frames a second: five minutes
const unsigned TestVideoRate = 10;
