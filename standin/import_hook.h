// Watching every call a loaded module makes to Windows: each of its imports is pointed either at
// a replacement of the stand-in host's, or at a small trampoline that reports the call and then
// jumps on to the function the module imported. Detaching points every import back.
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
    // False, with the reason in `failure`, when it cannot; nothing is then left routed.
    bool Attach(HMODULE module, ReplacementFor replacement, CallReport report);
    // Points every import back at what the module imported, while the module is still mapped,
    // and frees the trampolines. False, with the reason in `failure`, when an import could not
    // be pointed back: the trampolines are then kept, for the module may still call them.
    bool Detach();

    std::vector<std::string> names; // "DLL!function", or "DLL!#ordinal", in slot order
    std::string failure;            // the Windows call that failed, and its error

private:
    struct Routed {
        IMAGE_THUNK_DATA32 *slot; // the module's import address table entry
        DWORD original;           // what it held
    };
    bool PointBack();

    HMODULE module_ = nullptr;
    std::vector<Routed> routed_;
    BYTE *code_ = nullptr;
};
