#include "import_hook.h"

#include <string.h>

#include "pe_image.h"
#include "writable.h"

namespace {

std::string Failed(const char *call, DWORD error)
{
    return std::string(call) + " failed: error " + std::to_string(error);
}

// Points one import address table entry at `target`, the entry's page writable only meanwhile.
bool Point(IMAGE_THUNK_DATA32 *slot, DWORD target, std::string &failure)
{
    Writable writable(&slot->u1.Function, sizeof slot->u1.Function);
    if (!writable.Ok())
        return failure = Failed("VirtualProtect (making an import writable)", writable.Error()),
               false;
    slot->u1.Function = target;
    if (!writable.Restore())
        return failure = Failed("VirtualProtect (restoring an import's protection)",
                                writable.Error()),
               false;
    return true;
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

// Whether `address` still lies in `module`, mapped.
bool StillMapped(HMODULE module, const void *address)
{
    HMODULE holder = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &holder) &&
           holder == module;
}

} // namespace

bool ImportWatch::Attach(HMODULE module, ReplacementFor replacement, CallReport report)
{
    if (!Detach())
        return false;
    failure.clear();
    struct Slot {
        Routed routed;
        std::string dll, function;
    };
    std::vector<Slot> slots;
    for (const ImportedDll &dll : Imports(module))
        for (size_t i = 0; i < dll.functions.size(); ++i)
            slots.push_back({{dll.addresses[i], dll.addresses[i]->u1.Function}, dll.name,
                             dll.functions[i]});
    module_ = module;
    if (slots.empty())
        return true;

    // The trampolines first, then the original addresses they jump through.
    const size_t size = slots.size() * (TRAMPOLINE_SIZE + sizeof(void *));
    code_ = static_cast<BYTE *>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE,
                                             PAGE_READWRITE));
    if (code_ == nullptr)
        return failure = Failed("VirtualAlloc (trampolines)", GetLastError()), false;
    void **originals = reinterpret_cast<void **>(code_ + slots.size() * TRAMPOLINE_SIZE);
    for (uint32_t i = 0; i < slots.size(); ++i) {
        originals[i] = reinterpret_cast<void *>(slots[i].routed.original);
        WriteTrampoline(code_ + i * TRAMPOLINE_SIZE, i, report, &originals[i]);
    }
    DWORD protection;
    if (!VirtualProtect(code_, size, PAGE_EXECUTE_READ, &protection)) {
        failure = Failed("VirtualProtect (trampolines)", GetLastError());
        Detach();
        return false;
    }
    FlushInstructionCache(GetCurrentProcess(), code_, size);

    for (const Slot &slot : slots)
        names.push_back(slot.dll + "!" + slot.function);
    for (uint32_t i = 0; i < slots.size(); ++i) {
        void *instead = replacement(slots[i].dll.c_str(), slots[i].function.c_str());
        const void *target = instead != nullptr ? instead : code_ + i * TRAMPOLINE_SIZE;
        if (!Point(slots[i].routed.slot, reinterpret_cast<DWORD>(target), failure)) {
            const std::string why = failure; // the first failure, whatever undoing it meets
            Detach();
            failure = why;
            return false;
        }
        routed_.push_back(slots[i].routed);
    }
    return true;
}

bool ImportWatch::PointBack()
{
    // A module that is gone took its import table with it: nothing is left to point back.
    if (routed_.empty() || !StillMapped(module_, routed_[0].slot)) {
        routed_.clear();
        return true;
    }
    while (!routed_.empty()) {
        if (!Point(routed_.back().slot, routed_.back().original, failure))
            return false;
        routed_.pop_back();
    }
    return true;
}

bool ImportWatch::Detach()
{
    if (!PointBack())
        return false;
    if (code_ != nullptr && !VirtualFree(code_, 0, MEM_RELEASE)) {
        failure = Failed("VirtualFree (trampolines)", GetLastError());
        return false;
    }
    code_ = nullptr;
    module_ = nullptr;
    names.clear();
    return true;
}
