#include "module_test.h"

Sequence Then(Sequence first, const Sequence &rest)
{
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

static std::string Lines(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += "\n    " + line;
    return text;
}

void ModuleTest::SetUp()
{
    ASSERT_EQ(GetACP(), 932u) << "the ANSI code page is not the editor's, 932, which this "
                                 "program's manifest asks for: a Windows that does not honour "
                                 "that needs its system locale Japanese";
    ASSERT_TRUE(host.failures.empty()) << "the host could not be set up:" << Lines(host.failures);
    other_window = CreateWindowExW(WS_EX_NOACTIVATE, L"STATIC", L"other", WS_OVERLAPPEDWINDOW, 0,
                                   0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other_window, nullptr) << "CreateWindowExW: error " << GetLastError();
    ShowWindow(other_window, SW_SHOWNOACTIVATE);
    host.NameWindow(other_window, Role::Other);
    ASSERT_TRUE(host.Load(ModulePath())) << Lines(host.failures);
    ASSERT_NE(host.table, nullptr);
    host.log.clear();
}

void ModuleTest::TearDown()
{
    EXPECT_TRUE(host.Balanced()) << "a call into the module popped its own arguments or lost "
                                    "a callee-saved register";
    std::string strays;
    for (const Interaction &entry : host.strays)
        strays += "\n    " + Describe(entry);
    EXPECT_TRUE(host.strays.empty()) << "the module did what it never should:" << strays;
    EXPECT_TRUE(host.Unload()) << "the module stayed loaded";
    EXPECT_TRUE(host.failures.empty()) << "a call of the host's failed, so the test proves "
                                          "nothing:" << Lines(host.failures);
    if (other_window != nullptr)
        DestroyWindow(other_window);
}

HWND ModuleTest::WindowOf(Role role) const
{
    switch (role) {
    case Role::Filter:
        return host.filter_window;
    case Role::Playback:
        return host.playback_window;
    case Role::Other:
        return other_window;
    case Role::Peer:
        return peer_window;
    case Role::Closed:
        return closed_window;
    case Role::None:
    case Role::Unnamed:
        break;
    }
    return nullptr;
}

::testing::AssertionResult Agrees(const std::vector<Interaction> &got, const Sequence &table)
{
    const std::string mismatch = Mismatch(got, table);
    if (mismatch.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\n  " << mismatch;
}

::testing::AssertionResult ModuleTest::Interactions(const Sequence &expected)
{
    ::testing::AssertionResult agrees = Agrees(host.log, expected);
    host.log.clear();
    return agrees;
}
