/*
 * Converts text between code page 932, UTF-8 and UTF-16, turns file names into Windows paths, and
 * searches text by line. Conversions go through UTF-16: code page 932 bytes are widened first and
 * then written as UTF-8. Searches share one splitter, so line ends are treated alike everywhere. A
 * failed conversion is not reported; it gives an empty string, as empty input does.
 */
#include "text.h"

#include <windows.h>

static std::wstring WideFrom(UINT code_page, const std::string &bytes)
{
    // One wide character per byte is enough: a four-byte UTF-8 sequence becomes only two UTF-16
    // units.
    std::wstring wide(bytes.size(), L'\0');
    const int length = MultiByteToWideChar(code_page, 0, bytes.data(),
                                           static_cast<int>(bytes.size()), wide.data(),
                                           static_cast<int>(wide.size()));
    wide.resize(length > 0 ? length : 0);
    return wide;
}

std::string Utf8FromWide(const std::wstring &text)
{
    // A UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair takes four for its two
    // units.
    std::string utf8(text.size() * 3, '\0');
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                           nullptr);
    utf8.resize(length > 0 ? length : 0);
    return utf8;
}

std::wstring WideFromUtf8(const std::string &utf8)
{
    return WideFrom(CP_UTF8, utf8);
}

std::string Utf8FromCodePage932(const std::string &bytes)
{
    return Utf8FromWide(WideFrom(932, bytes));
}

std::wstring WindowsPath(const char *path)
{
    std::wstring wide = WideFromUtf8(path);
    // Must run before the slashes are turned, as it looks for a leading '/': "/tmp/a" becomes
    // "Z:\tmp\a", while "tmp/a" stays relative.
    if (!wide.empty() && wide[0] == L'/')
        wide.insert(0, L"Z:"); // Wine's drive for the Unix root
    for (wchar_t &c : wide)
        if (c == L'/')
            c = L'\\';
    return wide;
}

std::wstring BesideThisProgram(const wchar_t *name)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring beside = path;
    return beside.replace(beside.find_last_of(L'\\') + 1, std::wstring::npos, name);
}

std::string WithoutLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    // "a\r\n\nb" gives "a", "" and "b"; a final "\n" adds no empty line after it.
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(WithoutLineEnd(text.substr(start, end - start)));
    }
    return lines;
}

bool HasLine(const std::string &text, const std::string &line)
{
    for (const std::string &found : Lines(text))
        if (found == line)
            return true;
    return false;
}

bool KeyValue(const std::string &text, const std::string &key, const std::string &separator,
              std::string &value)
{
    const std::string start = key + separator;
    // On false, `value` keeps what the caller had in it.
    for (const std::string &line : Lines(text))
        if (line.compare(0, start.size(), start) == 0) {
            value = line.substr(start.size());
            return true;
        }
    return false;
}
