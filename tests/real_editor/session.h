// One session of the editor: a folder of its own for each test (aviutl.exe, the module in
// plugins\, 拡張編集 and the host files beside it, as a test asks), the editor started there as a
// user starts it, in a job that ends it with the test, and ended, or quit as a user quits it.
// It is the same on Windows and under Wine: the program that runs the tests is a Windows program,
// and starts the editor as Windows programs do; what only Linux needs (an X display, a Wine
// server) is had before it starts, by tests/real_editor/run.
//
// Every start checks, before the test goes on, that the editor runs in code page 932 (the
// module's texts are code page 932 bytes), that the probe is in and watching, and that the
// editor loaded each module of its folder that it must: 拡張編集 where the test has it, and every
// plug-in among the host files (patch.aul, say).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "check.h"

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

// Begins the session of the test NAME; `exedit`: the test has 拡張編集.
void SessionBegin(const SessionFiles &files, const std::string &name, bool exedit);
// Ends it: a failed session keeps its screen and logs; the editor is ended, its folder removed.
void SessionEnd(bool failed);

// The editor's first start, in a folder laid out afresh: it starts and is waited for, within one
// minute, until its main window shows, it waits for input (a dialog it shows while it starts is
// up by then), and the probe is in and watching; then the checks above are made, each with a
// deadline of its own, and its main window is brought to the foreground. It says which setup it
// has (setup.h), and with POKORAN_EXPECT_SETUP ("aviutl-1.10 exedit-0.92 patch.aul-r42", as the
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

// A file of the editor's folder, as the editor writes it (aviutl.ini, aviutl.key).
std::wstring EditorFile(const std::wstring &name);
// The test video's path, as the editor opens it.
std::wstring VideoFile();

// The screen, or the part of it given, as a 24-bit BMP file.
bool WriteScreen(const std::wstring &path, const RECT *part);
