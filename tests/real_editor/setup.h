// The setup a session runs in: which of the editor's parts it was given, named as the fetcher's
// table names them (aviutl-1.10, exedit-0.93rc1, patch.aul-r42), by their main files' hashes.
// Where a setup behaves otherwise than AviUtl 1.00 with 拡張編集 0.92 in what a test sees, the
// check says so for that part, and why (KnownIn(InSetup(PART), WHY), check.h), as Wine's tests
// mark what differs between Windows versions.
#pragma once

#include <string>
#include <vector>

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
