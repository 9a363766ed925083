// Text as the stand-in host prints it: the module's code page 932 bytes shown as UTF-8.
#pragma once

#include <string>
#include <vector>

std::string Utf8FromCodePage932(const std::string &bytes);
std::string Utf8FromWide(const std::wstring &text);
std::wstring WideFromUtf8(const std::string &utf8);

// A path as given on the command line, Unix-style under Wine included, as Windows takes it.
std::wstring WindowsPath(const char *path);
// The file `name` in the folder of the running program.
std::wstring BesideThisProgram(const wchar_t *name);

// Text read line by line, the one way every search of a reply, a log or a file goes: lines end
// in "\n" or "\r\n", the last one may end in neither.
// The text without the line end it was read with.
std::string WithoutLineEnd(std::string text);
// The lines of the text, without their line ends.
std::vector<std::string> Lines(const std::string &text);
// Whether one of the text's lines is LINE, whole.
bool HasLine(const std::string &text, const std::string &line);
// The rest of the first line that starts with KEY followed by SEPARATOR ("movieplaymain" and
// "=" in "movieplaymain=1"); false when no line does.
bool KeyValue(const std::string &text, const std::string &key, const std::string &separator,
              std::string &value);
