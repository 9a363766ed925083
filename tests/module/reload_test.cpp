// Hundreds of load, set-up, command and unload cycles in one process, as when the user reloads
// plug-ins: each load starts without a playback window, and nothing accumulates.
#include "module_test.h"

#include <stdio.h>

namespace {

struct ProcessUsage {
    uintptr_t handles = 0;        // how many are open, or where Windows counts none, the next
    SIZE_T committed_private = 0; // bytes of private memory committed in the whole address space
};

ProcessUsage Usage()
{
    ProcessUsage usage;
    // Windows counts a process's handles; Wine 8 answers 0, but hands handles out lowest free
    // first, so that there the next one's value grows with every handle left open. Windows
    // hands out the last one freed first, which says nothing of a leak.
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) {
        usage.handles = count;
    } else {
        HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        usage.handles = reinterpret_cast<uintptr_t>(probe);
        CloseHandle(probe);
    }

    MEMORY_BASIC_INFORMATION region;
    for (const BYTE *address = nullptr;
         VirtualQuery(address, &region, sizeof region) == sizeof region;
         address = static_cast<const BYTE *>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            usage.committed_private += region.RegionSize;
        if (static_cast<const BYTE *>(region.BaseAddress) + region.RegionSize < address)
            break;
    }
    return usage;
}

// One cycle; false, with the reason in `why`, when the module did not start afresh or did
// not do what a fresh module does.
bool Cycle(StandinHost &host, std::string &why)
{
    static const Sequence SetUp = Then({LookupFound(Role::Playback)}, BothRegistered);
    static const Sequence Space = {CommandSent(Role::Playback, editor::PLAY_PAUSE.playback)};
    host.StartAfresh();
    if (!host.Load(ModulePath()))
        return why = "cannot load", false;

    // With no window of its own the filter cannot look the playback window up: anything sent
    // now would come from a handle kept from an earlier load.
    host.SetRecordWindow(nullptr);
    host.Message(host.FilterWindow(), editor::MSG_MENU_COMMAND, editor::PLAY_PAUSE.id, 0);
    const std::vector<Interaction> unfound = host.TakeLog();
    if (!unfound.empty())
        return why = "the playback window survived the unload: " + Mismatch(unfound, {}), false;
    host.SetRecordWindow(host.FilterWindow());

    std::string mismatch;
    if (host.Init() != 1 || !(mismatch = Mismatch(host.TakeLog(), SetUp)).empty())
        return why = "FilterInit did not look up and register: " + mismatch, false;
    if (!host.PressKey(editor::PLAY_PAUSE.key, editor::PLAY_PAUSE.modifiers) ||
        !(mismatch = Mismatch(host.TakeLog(), Space)).empty())
        return why = "Space did not reach the playback window: " + mismatch, false;
    if (!host.Balanced())
        return why = "a call broke the cdecl contract", false;
    if (!host.Strays().empty())
        return why = "the module did what it never should: " + Describe(host.Strays()[0]), false;
    if (!host.Unload())
        return why = "the module stayed loaded", false;
    if (!host.Failures().empty())
        return why = "a call of the host's failed: " + host.Failures()[0], false;
    return true;
}

TEST(ReloadCycles, EachLoadStartsFreshAndNothingAccumulates)
{
    StandinHost host;
    ASSERT_NE(host.CreatePlaybackWindow(), nullptr);
    std::string why;

    for (int cycle = 0; cycle < 20; ++cycle) // the loader's and USER32's own caches fill up
        ASSERT_TRUE(Cycle(host, why)) << "cycle " << cycle << ": " << why;
    const ProcessUsage before = Usage();
    for (int cycle = 20; cycle < 320; ++cycle)
        ASSERT_TRUE(Cycle(host, why)) << "cycle " << cycle << ": " << why;
    const ProcessUsage after = Usage();

    // Windows' own threads (the loader's, the thread pool's) come and go with handles of their
    // own: a margin for them, where a handle left open a cycle would be 300.
    EXPECT_LE(after.handles, before.handles + 16) << "handles were left open";
    // A page a cycle would be 1.2 MB; the loader's own bookkeeping stays well below that.
    EXPECT_LT(after.committed_private, before.committed_private + 256 * 1024)
        << "private memory grew from " << before.committed_private << " to "
        << after.committed_private << " bytes";
    printf("handles (a count, or the next one's value) %#lx -> %#lx, committed private memory %lu -> %lu bytes\n",
           static_cast<unsigned long>(before.handles),
           static_cast<unsigned long>(after.handles),
           static_cast<unsigned long>(before.committed_private),
           static_cast<unsigned long>(after.committed_private));
}

} // namespace
