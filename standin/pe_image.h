// Reading a loaded module's PE headers: what it exports, what it imports, where its sections are.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct Export {
    std::string name;
    DWORD ordinal;
};

struct ImportedDll {
    std::string name;
    std::vector<std::string> functions;         // by name; "#N" for an import by ordinal
    std::vector<IMAGE_THUNK_DATA32 *> addresses; // each one's import address table entry
};

const IMAGE_NT_HEADERS32 *NtHeaders(HMODULE module);
// Every entry of the export address table, with its name where it has one.
std::vector<Export> Exports(HMODULE module, DWORD *address_count);
std::vector<ImportedDll> Imports(HMODULE module);
// The section holding `address`, or null when it lies outside the module's sections.
const IMAGE_SECTION_HEADER *SectionOf(HMODULE module, const void *address);
