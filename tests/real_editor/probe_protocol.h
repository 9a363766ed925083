// What the probe inside the editor and the driver outside it share: the folder they exchange
// files in (POKORAN_PROBE_DIR, in both environments), the message that has the probe answer
// a request, and text as the files and the test scripts hold it, UTF-8.
#pragma once

#include <windows.h>

#include <string>

inline std::string Utf8(const std::wstring &text)
{
    std::string utf8(text.size() * 3 + 1, '\0');
    utf8.resize(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                    utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr));
    return utf8;
}

inline std::wstring Wide(const std::string &utf8)
{
    std::wstring wide(utf8.size() + 1, L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()),
                                    wide.data(), static_cast<int>(wide.size())));
    return wide;
}

// The text without the line end it was read with.
inline std::string WithoutLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Sent to the editor's main window: the probe answers request.txt with reply.txt.
const wchar_t ProbeMessageName[] = L"PokoranEditorProbe";

inline std::wstring ProbeFolder()
{
    wchar_t folder[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"POKORAN_PROBE_DIR", folder, MAX_PATH);
    return folder;
}
