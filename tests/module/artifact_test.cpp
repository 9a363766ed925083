// The shipped file itself: small, importing three USER32 functions and nothing else, with no
// TLS and no start-up code, hardened as a modern Windows DLL should be, and with a version
// resource that Windows reads.
#include "module_test.h"

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "version.h"
#include "pe_image.h"
#include "text.h"

namespace {

using Artifact = ModuleTest;

// Headers, code, the table with the import tables, read-only texts, exports, the version
// resource and relocations: nine blocks of 512 bytes, two of them the headers' and two the
// resource's.
TEST_F(Artifact, FitsInFourAndAHalfKilobytes)
{
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    ASSERT_TRUE(GetFileAttributesExW(ModulePath().c_str(), GetFileExInfoStandard, &attributes));
    // The size comes in two 32-bit halves; without this check a file of 4 GB or more could pass on
    // its low half alone.
    EXPECT_EQ(attributes.nFileSizeHigh, 0u);
    // Nine blocks of 512 bytes make 4608.
    EXPECT_LE(attributes.nFileSizeLow, 4608u);
}

TEST_F(Artifact, ImportsThreeUser32FunctionsOnly)
{
    const std::vector<ImportedDll> imports = Imports(host.module);
    // This must stop the test on failure, because the lines below read imports[0].
    ASSERT_EQ(imports.size(), 1u);
    // Windows ignores case in DLL names, so the check does too.
    EXPECT_EQ(_stricmp(imports[0].name.c_str(), "user32.dll"), 0) << imports[0].name;
    const std::vector<std::string> expected = {"FindWindowA", "SendMessageA", "ShowWindow"};
    // The vectors are compared whole: an extra, missing or reordered function fails.
    EXPECT_EQ(imports[0].functions, expected);
}

TEST_F(Artifact, NoThreadLocalStorage)
{
    const IMAGE_DATA_DIRECTORY &tls =
        NtHeaders(host.module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    // An empty directory entry means the loader finds no TLS data and no TLS callbacks to run.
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

    const IMAGE_DATA_DIRECTORY &relocations =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    // DYNAMIC_BASE only permits the loader to move the image; the relocation entries are what let
    // it correct absolute addresses afterwards.
    EXPECT_NE(relocations.Size, 0u) << "without relocations the module cannot move";
    EXPECT_FALSE(nt->FileHeader.Characteristics & IMAGE_FILE_RELOCS_STRIPPED);

    const IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        // Both bits are masked and compared together, so either alone is allowed: a code section
        // that is readable and executable leaves only the execute bit, which differs from the
        // mask. The name is printed with a length of 8 because a section name that fills its field
        // has no terminating zero.
        const DWORD writable_code = IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE;
        EXPECT_NE(section->Characteristics & writable_code, writable_code)
            << std::string(reinterpret_cast<const char *>(section->Name), 8)
            << " is both writable and executable";
    }
}

TEST_F(Artifact, NoTimestamp)
{
    const IMAGE_NT_HEADERS32 *nt = NtHeaders(host.module);
    EXPECT_EQ(nt->FileHeader.TimeDateStamp, 0u);
    const IMAGE_DATA_DIRECTORY &exports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(exports.VirtualAddress, 0u);
    // The module is mapped as an image, so the relative address is simply added to its base, with
    // no translation to a file offset.
    EXPECT_EQ(reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(
                  reinterpret_cast<const BYTE *>(host.module) + exports.VirtualAddress)
                  ->TimeDateStamp,
              0u);

    // Every directory of the resource tree: type, name, language.
    const IMAGE_DATA_DIRECTORY &resources =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    ASSERT_NE(resources.VirtualAddress, 0u);
    // Offsets inside the resource tree count from this root, not from the module's base.
    const BYTE *root = reinterpret_cast<const BYTE *>(host.module) + resources.VirtualAddress;
    const auto *directory = reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY *>(root);
    // Requiring a single entry at each level makes this one path the whole tree, so no directory's
    // timestamp goes unread. A second resource, or a second language, would fail the count and
    // need a real walk of the tree.
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(directory->TimeDateStamp, 0u) << "level " << level;
        ASSERT_EQ(directory->NumberOfNamedEntries + directory->NumberOfIdEntries, 1);
        // The entries follow the directory header directly, so one header further on is the first
        // entry.
        const auto *entry = reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY_ENTRY *>(directory + 1);
        // An entry that points to data has no directory below it. In a tree of type, name and
        // language this happens at level 2, after all three timestamps have been checked.
        if (!entry->DataIsDirectory)
            break;
        directory =
            reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY *>(root + entry->OffsetToDirectory);
    }
}

// What Windows shows in the file's properties, read as Windows reads it.
TEST_F(Artifact, VersionResource)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(ModulePath().c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(ModulePath().c_str(), 0, size, info.data()));

    // "0.01" in the fixed format is 0.1.0.0: the major number, then the two digits after the point.
    const std::string version = POKORAN_VERSION;
    // MAKELONG takes the low word first, so the minor number is passed before the major: major 0
    // and minor 1 give 0x00000001.
    const DWORD major = POKORAN_VERSION_MAJOR, minor = POKORAN_VERSION_MINOR;

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The pointers VerQueryValueW returns lead into `info`, which must therefore stay alive and
    // unchanged while they are used.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    ASSERT_EQ(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);

    // Explorer picks the string table by the translation.
    WORD *translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void **>(&translation), &length));
    // Four bytes are one pair of language and code page words; a second translation would make it
    // eight.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0411); // Japanese
    EXPECT_EQ(translation[1], 1200);   // UTF-16

    // Each char is widened by itself, which is right only while the version text is plain ASCII.
    const std::wstring wide_version(version.begin(), version.end());
    const std::pair<const wchar_t *, std::wstring> strings[] = {
        // AviUtl 再生/一時停止・停止ショートカット
        {L"FileDescription", L"AviUtl \u518d\u751f/\u4e00\u6642\u505c\u6b62\u30fb\u505c\u6b62"
                             L"\u30b7\u30e7\u30fc\u30c8\u30ab\u30c3\u30c8"},
        {L"FileVersion", wide_version},
        {L"InternalName", L"pokoran"},
        {L"LegalCopyright", L"Copyright (c) 2026 The Pokoran developers, MIT License"},
        {L"OriginalFilename", L"pokoran.auf"},
        {L"ProductName", L"\u30dd\u30b3\u30e9\u30f3"}, // ポコラン
        {L"ProductVersion", wide_version},
    };
    for (const auto &[name, expected] : strings) {
        // The table's name is the translation checked above written in hexadecimal: language 0411,
        // then code page 1200, which is 04B0. Changing either value in the resource means changing
        // this key as well.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
        wchar_t *value = nullptr;
        ASSERT_TRUE(VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void **>(&value),
                                   &length))
            << Utf8FromWide(name);
        EXPECT_EQ(std::wstring(value), expected) << Utf8FromWide(name);
    }
}

} // namespace
