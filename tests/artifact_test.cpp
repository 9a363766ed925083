// The shipped file itself: small, importing three USER32 functions and nothing else, with no
// TLS and no start-up code, and hardened as a modern Windows DLL should be.
#include "host_sequence.h"

#include <string.h>

#include "pe_image.h"

namespace {

using Artifact = ModuleTest;

TEST_F(Artifact, FitsInFourKilobytes)
{
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    ASSERT_TRUE(GetFileAttributesExW(ModulePath().c_str(), GetFileExInfoStandard, &attributes));
    // The size comes in two 32-bit halves; the low half is the whole size only while the high one
    // is zero.
    EXPECT_EQ(attributes.nFileSizeHigh, 0u);
    EXPECT_LE(attributes.nFileSizeLow, 4096u);
}

TEST_F(Artifact, ImportsThreeUser32FunctionsOnly)
{
    const std::vector<ImportedDll> imports = Imports(host.module);
    // Stops the test here if the count is wrong, since the lines below index the first DLL.
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(_stricmp(imports[0].name.c_str(), "user32.dll"), 0) << imports[0].name;
    const std::vector<std::string> expected = {"FindWindowA", "SendMessageA", "ShowWindow"};
    // Compares whole lists, so an extra function, a missing one or another order fails.
    EXPECT_EQ(imports[0].functions, expected);
}

TEST_F(Artifact, NoThreadLocalStorage)
{
    const IMAGE_DATA_DIRECTORY &tls =
        NtHeaders(host.module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    // An empty directory entry means the loader finds no TLS data to set up and no TLS callbacks
    // to run.
    EXPECT_EQ(tls.VirtualAddress, 0u);
    EXPECT_EQ(tls.Size, 0u);
}

TEST_F(Artifact, Hardened)
{
    const IMAGE_NT_HEADERS32 *nt = NtHeaders(host.module);
    const WORD flags = nt->OptionalHeader.DllCharacteristics;
    EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) << std::hex << flags;
    EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT) << std::hex << flags;
    EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_NO_SEH) << std::hex << flags;

    // The dynamic-base flag only permits another load address; the loader also needs the
    // relocation table to correct absolute addresses, so both are checked.
    const IMAGE_DATA_DIRECTORY &relocations =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    EXPECT_NE(relocations.Size, 0u) << "without relocations the module cannot move";
    EXPECT_FALSE(nt->FileHeader.Characteristics & IMAGE_FILE_RELOCS_STRIPPED);

    const IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        const DWORD writable_code = IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE;
        // Fails only when both bits are set: a section that is just writable, or just executable,
        // passes. The name is printed with a fixed length of 8 because a full-length section name
        // has no terminating zero.
        EXPECT_NE(section->Characteristics & writable_code, writable_code)
            << std::string(reinterpret_cast<const char *>(section->Name), 8)
            << " is both writable and executable";
    }
}

TEST_F(Artifact, NoLinkTimestamp)
{
    EXPECT_EQ(NtHeaders(host.module)->FileHeader.TimeDateStamp, 0u);
}

} // namespace
