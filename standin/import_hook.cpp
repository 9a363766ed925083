#include "import_hook.h"

#include <string.h>

#include "pe_image.h"

namespace {

struct ImportSlot {
    IMAGE_THUNK_DATA32 *address; // the module's import address table entry
    std::string dll;
    std::string function; // the name, or "#N" for an import by ordinal
};

std::vector<ImportSlot> ImportSlots(HMODULE module)
{
    std::vector<ImportSlot> slots;
    for (const ImportedDll &dll : Imports(module))
        for (size_t i = 0; i < dll.functions.size(); ++i)
            slots.push_back({dll.addresses[i], dll.name, dll.functions[i]});
    return slots;
}

void Point(IMAGE_THUNK_DATA32 *slot, const void *target)
{
    DWORD protection;
    VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection);
    slot->u1.Function = reinterpret_cast<DWORD>(target);
    VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
}

// One trampoline, 20 bytes:
//   push index ; call report ; add esp, 4 ; jmp [original]
// The report is a cdecl function: it may change EAX, ECX and EDX, which carry nothing into a
// Windows API function, and keeps the rest; the stack is as the module left it at the jump.
const size_t TRAMPOLINE_SIZE = 20;

void WriteTrampoline(BYTE *code, uint32_t index, ImportWatch::CallReport report,
                     void *const *original)
{
    const auto put32 = [](BYTE *at, uint32_t value) { memcpy(at, &value, 4); };
    code[0] = 0x68; // push imm32
    put32(code + 1, index);
    code[5] = 0xE8; // call rel32
    put32(code + 6, reinterpret_cast<uint32_t>(report) - reinterpret_cast<uint32_t>(code + 10));
    code[10] = 0x83; // add esp, 4
    code[11] = 0xC4;
    code[12] = 0x04;
    code[13] = 0xFF; // jmp [m32]
    code[14] = 0x25;
    put32(code + 15, reinterpret_cast<uint32_t>(original));
    code[19] = 0xCC; // int3: never reached
}

} // namespace

bool ImportWatch::Attach(HMODULE module, ReplacementFor replacement, CallReport report)
{
    Detach();
    const std::vector<ImportSlot> slots = ImportSlots(module);
    if (slots.empty())
        return true;

    // The trampolines first, then the original addresses they jump through.
    const size_t size = slots.size() * (TRAMPOLINE_SIZE + sizeof(void *));
    code_ = static_cast<BYTE *>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE,
                                             PAGE_READWRITE));
    if (code_ == nullptr)
        return false;
    void **originals = reinterpret_cast<void **>(code_ + slots.size() * TRAMPOLINE_SIZE);

    for (uint32_t i = 0; i < slots.size(); ++i) {
        names.push_back(slots[i].dll + "!" + slots[i].function);
        originals[i] = reinterpret_cast<void *>(slots[i].address->u1.Function);
        WriteTrampoline(code_ + i * TRAMPOLINE_SIZE, i, report, &originals[i]);
    }
    DWORD protection;
    if (!VirtualProtect(code_, size, PAGE_EXECUTE_READ, &protection)) {
        Detach();
        return false;
    }
    FlushInstructionCache(GetCurrentProcess(), code_, size);

    for (uint32_t i = 0; i < slots.size(); ++i) {
        void *instead = replacement(slots[i].dll.c_str(), slots[i].function.c_str());
        Point(slots[i].address, instead != nullptr ? instead : code_ + i * TRAMPOLINE_SIZE);
    }
    return true;
}

void ImportWatch::Detach()
{
    if (code_ != nullptr)
        VirtualFree(code_, 0, MEM_RELEASE);
    code_ = nullptr;
    names.clear();
}
