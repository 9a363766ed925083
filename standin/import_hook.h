// Watching every call a loaded module makes to Windows: each of its imports is pointed either at
// a replacement of the stand-in host's, or at a small trampoline that reports the call and then
// jumps on to the function the module imported.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string>
#include <vector>

class ImportWatch {
public:
    // Returns the function to call instead of `function` of `dll`, or null for the trampoline.
    typedef void *(*ReplacementFor)(const char *dll, const char *function);
    // Told the index, in `names`, of an import called through a trampoline, before the call.
    typedef void(__cdecl *CallReport)(uint32_t index);

    ImportWatch() = default;
    ~ImportWatch() { Detach(); }
    ImportWatch(const ImportWatch &) = delete;
    ImportWatch &operator=(const ImportWatch &) = delete;

    // Routes every import of `module`, by name or by ordinal, from every DLL it imports from.
    // False when the trampolines cannot be made.
    bool Attach(HMODULE module, ReplacementFor replacement, CallReport report);
    // Frees the trampolines: call once the module is unloaded.
    void Detach();

    std::vector<std::string> names; // "DLL!function", or "DLL!#ordinal", in slot order

private:
    BYTE *code_ = nullptr;
};
