// What the probe inside the editor and the tests outside it share: the folder they exchange
// files in (POKORAN_PROBE_DIR, in both environments), the message that has the probe answer
// a request, the reply's status line, and the probe's log. Text in the files is UTF-8 (text.h
// converts it).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "editor.h"
#include "text.h"

// The editor's playback window: top-level, of its class, its title starting with 再生ウィンドウ
// (the frame follows). The program and the probe inside the editor recognise it by this alone.
inline bool IsPlaybackWindow(HWND window)
{
    wchar_t class_name[64] = L"", title[512] = L"";
    GetClassNameW(window, class_name, 64);
    InternalGetWindowText(window, title, 512);
    return GetParent(window) == nullptr && wcscmp(class_name, editor::PLAYBACK_CLASS) == 0 &&
           wcsncmp(title, editor::PLAYBACK_TITLE, wcslen(editor::PLAYBACK_TITLE)) == 0;
}

// A title of one of the module's filter windows: ポコラン or, from a folder below plugins,
// "<FOLDER>ポコラン".
inline bool IsFilterTitle(const std::wstring &title)
{
    const std::wstring name = L"\u30dd\u30b3\u30e9\u30f3"; // ポコラン
    if (title == name)
        return true;
    const size_t close = title.find(L'>');
    return !title.empty() && title[0] == L'<' && close != std::wstring::npos && title.substr(close + 1) == name;
}

// A rectangle as every reply gives it: "LEFT TOP RIGHT BOTTOM", in screen coordinates.
inline std::string RectText(const RECT &rect)
{
    return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
           std::to_string(rect.right) + " " + std::to_string(rect.bottom);
}

// The process's work areas, as the probe's workarea gives them and the program compares them:
// "LEFT TOP RIGHT BOTTOM" from SystemParametersInfo, then a tab and the primary monitor's
// rcWork; empty when either cannot be asked (GetLastError says why).
inline std::string WorkAreasText()
{
    RECT area;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) ||
        !GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return "";
    return RectText(area) + "\t" + RectText(monitor.rcWork);
}

// Sent to the editor's main window, its wparam the request's number: the probe answers the
// request in its file, "NUMBER\tREQUEST", with its reply, "NUMBER\n" and the status line first.
const wchar_t ProbeRequestMessageName[] = L"PokoranEditorProbeRequest";
// Posted to the editor's main window by the probe itself, behind a command it posted (invoke):
// wparam the round (1, then 2 once posted again), lparam the mark's number (taken).
const wchar_t ProbeMarkMessageName[] = L"PokoranEditorProbeMark";
const wchar_t ProbeRequestName[] = L"request.txt";
const wchar_t ProbeReplyName[] = L"reply.txt";

// A reply's first line: the request was done, or what it asked for is not there (the rest
// says what is not).
const char ProbeDone[] = "done\n";
const char ProbeNotDone[] = "not done\n";

// What reached the playback window, one ArrivalLine (interaction.h) a line.
const wchar_t ProbeLogName[] = L"events.txt";
// What became of the module's filter windows, a line each: "shown TITLE", "hidden TITLE".
const wchar_t ProbeFilterLogName[] = L"filter.txt";
// In the Windows way, what the foreground's rules decided of the editor's own calls and
// activations, a line each: "granted|refused CALL of WINDOW: RULE" (foreground_rules.h).
const wchar_t ProbeForegroundLogName[] = L"foreground.txt";

inline std::wstring ProbeFolder()
{
    wchar_t folder[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"POKORAN_PROBE_DIR", folder, MAX_PATH);
    return folder;
}

inline std::wstring ProbeFile(const wchar_t *name)
{
    return ProbeFolder() + L"\\" + name;
}
