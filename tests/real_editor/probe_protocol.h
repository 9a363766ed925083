// What the probe inside the editor and the tests outside it share: the folder they exchange
// files in (POKORAN_PROBE_DIR, in both environments), the message that has the probe answer
// a request, the reply's status line, and the probe's log. Text in the files is UTF-8 (text.h
// converts it).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A rectangle as every reply gives it: "LEFT TOP RIGHT BOTTOM", in screen coordinates.
inline std::string RectText(const RECT &rect)
{
    return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
           std::to_string(rect.right) + " " + std::to_string(rect.bottom);
}

// The text without the line end it was read with.
inline std::string WithoutLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The lines of a reply (or any text), without their line ends ("\n" or "\r\n").
inline std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(WithoutLineEnd(text.substr(start, end - start)));
    }
    return lines;
}

// Sent to the editor's main window, its wparam the request's number: the probe answers the
// request in its file, "NUMBER\tREQUEST", with its reply, "NUMBER\n" and the status line first.
// Posted to it, with wparam 1 or 2, it is a mark of the probe's own (invoke, taken).
const wchar_t ProbeMessageName[] = L"PokoranEditorProbe";
const wchar_t ProbeRequestName[] = L"request.txt";
const wchar_t ProbeReplyName[] = L"reply.txt";

// A reply's first line: the request was done, or what it asked for is not there (the rest
// says what is not).
const char ProbeDone[] = "done\n";
const char ProbeNotDone[] = "not done\n";

// What reached the playback window, one ArrivalLine (interaction.h) a line.
const wchar_t ProbeLogName[] = L"events.txt";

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
