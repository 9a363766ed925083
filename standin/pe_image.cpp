/*
 * Lists the exports and imports of a 32-bit module and finds the section an address lies in, by
 * reading the headers of the image as it is mapped in this process. Each lookup starts from
 * NtHeaders and turns relative addresses into pointers by adding the module's base. Signatures are
 * not checked, so the handle must be that of a module the loader has mapped. Names are copied out,
 * but import slots and section headers are pointers into the module and hold only while it stays
 * loaded.
 */
#include "pe_image.h"

#include <stdio.h>

// A module handle is the address the image is mapped at, which makes every relative address a
// plain offset from it.
static const BYTE *Base(HMODULE module)
{
    return reinterpret_cast<const BYTE *>(module);
}

const IMAGE_NT_HEADERS32 *NtHeaders(HMODULE module)
{
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(Base(module));
    return reinterpret_cast<const IMAGE_NT_HEADERS32 *>(Base(module) + dos->e_lfanew);
}

std::vector<Export> Exports(HMODULE module, DWORD *address_count)
{
    std::vector<Export> exports;
    *address_count = 0;
    const IMAGE_DATA_DIRECTORY &directory =
        NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A zero address means the module has no such directory; the list is then empty and the count
    // stays 0.
    if (directory.VirtualAddress == 0)
        return exports;
    const auto *table =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(Base(module) + directory.VirtualAddress);
    const auto *names = reinterpret_cast<const DWORD *>(Base(module) + table->AddressOfNames);
    const auto *ordinals =
        reinterpret_cast<const WORD *>(Base(module) + table->AddressOfNameOrdinals);
    *address_count = table->NumberOfFunctions;
    for (DWORD i = 0; i < table->NumberOfFunctions; ++i) {
        // The public ordinal is the table index plus Base: with Base 1, index 2 is ordinal 3.
        Export entry{"", table->Base + i};
        // The name and ordinal tables run in parallel, and the latter holds indexes without Base.
        // If ordinals[4] is 2, names[4] names function 2. An index without a name keeps the empty
        // string; with several, the last one wins.
        for (DWORD n = 0; n < table->NumberOfNames; ++n)
            if (ordinals[n] == i)
                entry.name = reinterpret_cast<const char *>(Base(module) + names[n]);
        exports.push_back(entry);
    }
    return exports;
}

std::vector<ImportedDll> Imports(HMODULE module)
{
    std::vector<ImportedDll> imports;
    const IMAGE_DATA_DIRECTORY &directory =
        NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return imports;
    for (auto *import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(
             Base(module) + directory.VirtualAddress);
         import->Name != 0; ++import) {
        ImportedDll dll{reinterpret_cast<const char *>(Base(module) + import->Name), {}, {}};
        // The loader overwrites the table at FirstThunk with function addresses, so names come
        // from OriginalFirstThunk where there is one.
        const DWORD names_rva =
            import->OriginalFirstThunk ? import->OriginalFirstThunk : import->FirstThunk;
        auto *address = reinterpret_cast<IMAGE_THUNK_DATA32 *>(
            const_cast<BYTE *>(Base(module)) + import->FirstThunk);
        // Both tables advance together up to the zero entry, so functions[k] and addresses[k]
        // describe the same import.
        for (auto *thunk = reinterpret_cast<const IMAGE_THUNK_DATA32 *>(Base(module) + names_rva);
             thunk->u1.AddressOfData != 0; ++thunk, ++address) {
            dll.addresses.push_back(address);
            // The top bit marks an import by ordinal, held in the low 16 bits: 0x80000011 becomes
            // "#17".
            if (IMAGE_SNAP_BY_ORDINAL32(thunk->u1.Ordinal)) {
                char ordinal[16];
                snprintf(ordinal, sizeof ordinal, "#%lu", IMAGE_ORDINAL32(thunk->u1.Ordinal));
                dll.functions.push_back(ordinal);
            } else {
                const auto *by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(
                    Base(module) + thunk->u1.AddressOfData);
                dll.functions.push_back(reinterpret_cast<const char *>(by_name->Name));
            }
        }
        imports.push_back(dll);
    }
    return imports;
}

const IMAGE_SECTION_HEADER *SectionOf(HMODULE module, const void *address)
{
    const IMAGE_NT_HEADERS32 *nt = NtHeaders(module);
    // An address below the base wraps round to a large unsigned offset, which the range test below
    // then turns away. A section at 0x1000 of size 0x234 holds offsets 0x1000 to 0x1233.
    const auto rva = static_cast<DWORD>(reinterpret_cast<const BYTE *>(address) - Base(module));
    const IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
        if (rva >= section->VirtualAddress &&
            rva < section->VirtualAddress + section->Misc.VirtualSize)
            return section;
    return nullptr;
}
