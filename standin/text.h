// Text as the stand-in host prints it: the module's code page 932 bytes shown as UTF-8.
#pragma once

#include <string>

std::string Utf8FromCodePage932(const std::string &bytes);
std::string Utf8FromWide(const std::wstring &text);
std::wstring WideFromUtf8(const std::string &utf8);

// A path as given on the command line, Unix-style under Wine included, as Windows takes it.
std::wstring WindowsPath(const char *path);
// The file `name` in the folder of the running program.
std::wstring BesideThisProgram(const wchar_t *name);
