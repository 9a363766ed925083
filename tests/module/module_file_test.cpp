// The module as the editor's loader sees it: its one export, what it imports, and the filter
// table it hands over, byte for byte.
#include "module_test.h"

#include "version.h"

#include <string.h>

#include "pe_image.h"

namespace {

using ModuleFile = ModuleTest;

TEST_F(ModuleFile, ExportsOnlyGetFilterTable)
{
    DWORD address_count = 0;
    const std::vector<Export> exports = Exports(host.module, &address_count);
    EXPECT_EQ(address_count, 1u);
    // Fatal, unlike the count above it: exports[0] must not be read from an empty list.
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].name, "GetFilterTable");
    EXPECT_EQ(exports[0].ordinal, 1u);
}

TEST_F(ModuleFile, ImportsOnlyWindowsSystemLibraries)
{
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    // Each imported name is joined to the system directory and must exist there as a file. A DLL
    // found only beside the module or elsewhere on the search path fails, and a module with no
    // imports passes.
    for (const ImportedDll &dll : Imports(host.module)) {
        const std::string path = std::string(system) + "\\" + dll.name;
        EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES)
            << dll.name << " is not a Windows system library";
    }
}

// `characteristic` is a mask of IMAGE_SCN_ bits, and one matching bit is enough. A null section
// gives false, so a false answer alone does not prove that the address lies in the module.
bool InsideSection(HMODULE module, const void *address, DWORD characteristic)
{
    const IMAGE_SECTION_HEADER *section = SectionOf(module, address);
    return section != nullptr && (section->Characteristics & characteristic) != 0;
}

TEST_F(ModuleFile, TableLayout)
{
    using namespace editor;
    // Every 4-byte field but the seven that are given is zero.
    for (size_t offset = 0; offset < TABLE_SIZE; offset += 4) {
        const uint32_t field = host.TableField(offset);
        switch (offset) {
        case TABLE_FLAGS: EXPECT_EQ(field, 4u) << "flags"; break;
        case TABLE_WIDTH: EXPECT_EQ(field, 320u) << "width"; break;
        case TABLE_HEIGHT: EXPECT_EQ(field, 240u) << "height"; break;
        // These four hold addresses, which change with where the module is loaded, so only
        // non-zero can be asked of them here. Where the two callbacks point is checked after the
        // loop.
        case TABLE_NAME: case TABLE_ON_INIT: case TABLE_ON_WINDOW_MESSAGE: case TABLE_INFO_TEXT:
            EXPECT_NE(field, 0u) << "offset " << offset;
            break;
        default: EXPECT_EQ(field, 0u) << "offset " << offset; break;
        }
    }
    // Non-zero is not enough for a callback: the address must lie in an executable section of this
    // module. The 32-bit field is turned straight into a pointer, which relies on the test program
    // being 32-bit like the module.
    EXPECT_TRUE(InsideSection(host.module, reinterpret_cast<void *>(host.TableField(TABLE_ON_INIT)),
                              IMAGE_SCN_MEM_EXECUTE)) << "on_init";
    EXPECT_TRUE(InsideSection(host.module,
                              reinterpret_cast<void *>(host.TableField(TABLE_ON_WINDOW_MESSAGE)),
                              IMAGE_SCN_MEM_EXECUTE)) << "on_window_message";
}

TEST_F(ModuleFile, TextsInCodePage932)
{
    // ポコラン, and ポコラン version 0.01 for the version in VERSION.
    const std::string name = editor::FILTER_NAME_932;
    // The two literals are joined at compile time, so POKORAN_VERSION has to be a string literal;
    // a number or a variable would not compile here.
    const std::string info = name + " version " POKORAN_VERSION;
    // Fatal, so that neither text is read through a zero field.
    ASSERT_NE(host.TableField(editor::TABLE_NAME), 0u);
    ASSERT_NE(host.TableField(editor::TABLE_INFO_TEXT), 0u);
    EXPECT_EQ(host.TableText(editor::TABLE_NAME), name);
    EXPECT_EQ(host.TableText(editor::TABLE_INFO_TEXT), info);
}

TEST_F(ModuleFile, TableIsWritableDataOfTheModule)
{
    MEMORY_BASIC_INFORMATION memory;
    ASSERT_NE(VirtualQuery(host.table, &memory, sizeof memory), 0u);
    // Writable image data starts as PAGE_WRITECOPY and turns into PAGE_READWRITE once a page is
    // written, so either may be seen. The comparison is exact: an executable or guarded page
    // fails.
    EXPECT_TRUE(memory.Protect == PAGE_READWRITE || memory.Protect == PAGE_WRITECOPY)
        << std::hex << memory.Protect;
    EXPECT_TRUE(InsideSection(host.module, host.table, IMAGE_SCN_MEM_WRITE));
    // Means something only together with the line before, which shows that the table does lie in a
    // section.
    EXPECT_FALSE(InsideSection(host.module, host.table, IMAGE_SCN_MEM_EXECUTE));
}

// The module writes neither its own table nor anything of the host's.
TEST_F(ModuleFile, TableAndRecordStayTheSameThroughASession)
{
    // Byte copies taken before the calls below and compared after them. They are sized from the
    // originals, so a larger record or slot table is still covered whole.
    unsigned char table[editor::TABLE_SIZE], record[sizeof host.record];
    void *functions[editor::HOST_FUNCTION_SLOTS];
    memcpy(table, host.table, sizeof table);
    memcpy(record, host.record, sizeof record);
    memcpy(functions, host.functions, sizeof functions);

    // Opened before FilterInit so that the lookup succeeds and the key presses go all the way to a
    // window.
    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    EXPECT_EQ(host.GetFilterTable(), host.table);
    EXPECT_EQ(host.Init(), 1);
    // What these calls send or return is not checked here; they only give the module occasions to
    // write.
    host.PressKey(editor::PLAY_PAUSE.key, editor::PLAY_PAUSE.modifiers);
    host.PressKey(editor::STOP.key, editor::STOP.modifiers);
    host.Message(host.FilterWindow(), editor::MSG_WINDOW_STATE, 0, 0);
    host.Message(host.FilterWindow(), editor::MSG_MENU_COMMAND, 12345, 0);
    host.Message(host.FilterWindow(), WM_PAINT, 0, 0);
    EXPECT_EQ(host.GetFilterTable(), host.table);

    EXPECT_EQ(memcmp(table, host.table, sizeof table), 0);
    EXPECT_EQ(memcmp(record, host.record, sizeof record), 0);
    EXPECT_EQ(memcmp(functions, host.functions, sizeof functions), 0);
}

// Unloading forgets the playback window: the next load has to find it again.
TEST_F(ModuleFile, ReloadStartsWithoutPlaybackWindow)
{
    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    EXPECT_EQ(host.Init(), 1);
    // Drops the lookup and registrations of the first load, so that the empty list expected below
    // covers only what follows the reload.
    host.TakeLog();
    ASSERT_TRUE(host.Unload());
    ASSERT_TRUE(host.Load(ModulePath()));

    const int play_pause = editor::PLAY_PAUSE.id;
    host.SetRecordWindow(nullptr); // no lookup possible: only a remembered window could be used
    EXPECT_EQ(host.Message(host.FilterWindow(), editor::MSG_MENU_COMMAND, play_pause, 0), 0);
    EXPECT_TRUE(Interactions({}));
    host.SetRecordWindow(host.FilterWindow());
    // The same message with the record's window back: now one lookup and one command. This shows
    // that the playback window was open all along, and that the silence before came from the
    // handle being forgotten.
    EXPECT_EQ(host.Message(host.FilterWindow(), editor::MSG_MENU_COMMAND, play_pause, 0), 0);
    EXPECT_TRUE(Interactions(
        {LookupFound(Role::Playback), CommandSent(Role::Playback, editor::PLAYBACK_PLAY_PAUSE)}));
}

} // namespace
