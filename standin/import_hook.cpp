#include "import_hook.h"

#include <string.h>

bool HookImport(HMODULE module, const char *dll, const char *function, void *replacement)
{
    BYTE *const base = reinterpret_cast<BYTE *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return false;

    for (auto *import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(
             base + directory.VirtualAddress);
         import->Name != 0; ++import) {
        if (_stricmp(reinterpret_cast<const char *>(base + import->Name), dll) != 0)
            continue;
        const DWORD names_rva = import->OriginalFirstThunk ? import->OriginalFirstThunk
                                                           : import->FirstThunk;
        auto *names = reinterpret_cast<const IMAGE_THUNK_DATA32 *>(base + names_rva);
        auto *addresses = reinterpret_cast<IMAGE_THUNK_DATA32 *>(base + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal))
                continue;
            const auto *by_name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char *>(by_name->Name), function) != 0)
                continue;

            DWORD protection;
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function,
                           PAGE_READWRITE, &protection);
            addresses->u1.Function = reinterpret_cast<DWORD>(replacement);
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, protection,
                           &protection);
            return true;
        }
    }
    return false;
}
