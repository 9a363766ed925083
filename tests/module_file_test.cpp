// The module as the editor's loader sees it: its one export, what it imports, and the filter
// table it hands over, byte for byte.
#include "host_sequence.h"

#include <string.h>

#include "../host/messages.h"
#include "pe_image.h"

namespace {

using ModuleFile = ModuleTest;

// The count of addresses is checked apart from the list, so both must say one: a PE export table
// can hold an address that has no name.
TEST_F(ModuleFile, ExportsOnlyGetFilterTable)
{
    DWORD address_count = 0;
    const std::vector<Export> exports = Exports(host.module, &address_count);
    EXPECT_EQ(address_count, 1u);
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].name, "GetFilterTable");
    EXPECT_EQ(exports[0].ordinal, 1u);
}

// Each imported DLL must exist as a file in the system directory, so one that ships beside the
// module fails here even if it loads.
TEST_F(ModuleFile, ImportsOnlyWindowsSystemLibraries)
{
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    for (const ImportedDll &dll : Imports(host.module)) {
        const std::string path = std::string(system) + "\\" + dll.name;
        EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES)
            << dll.name << " is not a Windows system library";
    }
}

// False as well for an address in no section, so a false result alone does not show that the
// address belongs to the module.
bool InsideSection(HMODULE module, const void *address, DWORD characteristic)
{
    const IMAGE_SECTION_HEADER *section = SectionOf(module, address);
    return section != nullptr && (section->Characteristics & characteristic) != 0;
}

TEST_F(ModuleFile, TableLayout)
{
    // The table is read as 40 words of 4 bytes, 160 bytes in all; word i lies at byte offset i *
    // 4, so i = 13 is case 52.
    const auto *field = reinterpret_cast<const uint32_t *>(host.table);
    // Every 4-byte field but the seven that are given is zero.
    for (int i = 0; i < 40; ++i) {
        switch (i * 4) {
        case 0: EXPECT_EQ(field[i], 4u) << "flags"; break;
        case 4: EXPECT_EQ(field[i], 320u) << "width"; break;
        case 8: EXPECT_EQ(field[i], 240u) << "height"; break;
        // These are only checked to be non-zero, since an address in the module depends on where
        // it was loaded.
        case 12: case 52: case 64: case 84: EXPECT_NE(field[i], 0u) << "offset " << i * 4; break;
        default: EXPECT_EQ(field[i], 0u) << "offset " << i * 4; break;
        }
    }
    // Non-zero is not enough for a callback: it has to point into code.
    EXPECT_TRUE(InsideSection(host.module, reinterpret_cast<void *>(field[52 / 4]),
                              IMAGE_SCN_MEM_EXECUTE)) << "on_init";
    EXPECT_TRUE(InsideSection(host.module, reinterpret_cast<void *>(field[64 / 4]),
                              IMAGE_SCN_MEM_EXECUTE)) << "on_window_message";
}

TEST_F(ModuleFile, TextsInCodePage932)
{
    // The bytes are spelled as escapes so that the comparison does not depend on the encoding of
    // this source. Each katakana takes two bytes, and the second may be an ASCII value, as 0x7c
    // is.
    const char name[] = "\x83\x7c\x83\x52\x83\x89\x83\x93"; // ポコラン
    const char info[] = "\x83\x7c\x83\x52\x83\x89\x83\x93 version 0.01"; // ポコラン version 0.01
    // The pointers are asserted first, since building a std::string from null is undefined.
    ASSERT_NE(host.table->name, nullptr);
    ASSERT_NE(host.table->info_text, nullptr);
    EXPECT_EQ(std::string(host.table->name), name);
    EXPECT_EQ(std::string(host.table->info_text), info);
}

TEST_F(ModuleFile, TableIsWritableDataOfTheModule)
{
    MEMORY_BASIC_INFORMATION memory;
    ASSERT_NE(VirtualQuery(host.table, &memory, sizeof memory), 0u);
    // A writable page of a loaded image is copy-on-write until its first write, then read-write,
    // so either protection is right.
    EXPECT_TRUE(memory.Protect == PAGE_READWRITE || memory.Protect == PAGE_WRITECOPY)
        << std::hex << memory.Protect;
    EXPECT_TRUE(InsideSection(host.module, host.table, IMAGE_SCN_MEM_WRITE));
    EXPECT_FALSE(InsideSection(host.module, host.table, IMAGE_SCN_MEM_EXECUTE));
}

// The module writes neither its own table nor anything of the host's.
TEST_F(ModuleFile, TableAndRecordStayTheSameThroughASession)
{
    // The copies are taken before the first call, so that a write by any step below shows in the
    // comparisons at the end.
    unsigned char before[sizeof(FilterTable)];
    memcpy(before, host.table, sizeof before);
    const FilterRecord record = host.record;
    const HostFunctions functions = host.functions;

    host.CreatePlaybackWindow();
    EXPECT_EQ(host.GetFilterTable(), host.table);
    EXPECT_EQ(host.Init(), 1);
    host.PressKey(VK_SPACE, 0);
    host.PressKey(VK_SPACE, HOST_KEY_SHIFT);
    host.Message(host.filter_window, HOST_MSG_WINDOW_STATE, 0, 0);
    host.Message(host.filter_window, HOST_MSG_MENU_COMMAND, 12345, 0);
    host.Message(host.filter_window, WM_PAINT, 0, 0);
    EXPECT_EQ(host.GetFilterTable(), host.table);

    EXPECT_EQ(memcmp(before, host.table, sizeof before), 0);
    EXPECT_EQ(memcmp(&record, &host.record, sizeof record), 0);
    EXPECT_EQ(memcmp(&functions, &host.functions, sizeof functions), 0);
}

// Unloading forgets the playback window: the next load has to find it again.
TEST_F(ModuleFile, ReloadStartsWithoutPlaybackWindow)
{
    host.CreatePlaybackWindow();
    EXPECT_EQ(host.Init(), 1);
    // What Init logged is dropped, so that the expectations below see only what the reloaded
    // module does.
    host.events.clear();
    ASSERT_TRUE(host.Unload());
    ASSERT_TRUE(host.Load(ModulePath()));

    host.record.window = nullptr; // no lookup possible: only a remembered window could be used
    EXPECT_EQ(host.Message(host.filter_window, HOST_MSG_MENU_COMMAND, 10000, 0), 0);
    EXPECT_TRUE(Interactions({}));
    host.record.window = host.filter_window;
    EXPECT_EQ(host.Message(host.filter_window, HOST_MSG_MENU_COMMAND, 10000, 0), 0);
    // The same message now gives a lookup and a send. So the silence above came from the missing
    // window, not from the module ignoring the message; the playback window itself was there all
    // along.
    EXPECT_TRUE(Interactions({Lookup(PlaybackWindow), Sent(WM_COMMAND, 105, 0)}));
}

} // namespace
