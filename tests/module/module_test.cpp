#include "module_test.h"

// `first` is a copy, so the caller's table stays as it was: one lookup followed by BothRegistered
// gives three entries.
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
    // A fatal failure in SetUp skips the test body, but TearDown still runs.
    ASSERT_EQ(GetACP(), 932u) << "the ANSI code page is not the editor's, 932, which this "
                                 "program's manifest asks for: a Windows that does not honour "
                                 "that needs its system locale Japanese";
    ASSERT_TRUE(host.Failures().empty())
        << "the host could not be set up:" << Lines(host.Failures());
    const HWND other = CreateWindowExW(WS_EX_NOACTIVATE, L"STATIC", L"other",
                                       WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(other, nullptr) << "CreateWindowExW: error " << GetLastError();
    ShowWindow(other, SW_SHOWNOACTIVATE);
    host.NameWindow(other, Role::Other);
    ASSERT_TRUE(host.Load(ModulePath())) << Lines(host.Failures());
    ASSERT_NE(host.table, nullptr);
    // The test's first check then sees only its own calls.
    host.TakeLog();
}

void ModuleTest::TearDown()
{
    // These checks are non-fatal so that the unload and the window's destruction below are still
    // reached.
    EXPECT_TRUE(host.Balanced()) << "a call into the module popped its own arguments or lost "
                                    "a callee-saved register";
    std::string strays;
    for (const Interaction &entry : host.Strays())
        strays += "\n    " + Describe(entry);
    EXPECT_TRUE(host.Strays().empty()) << "the module did what it never should:" << strays;
    EXPECT_TRUE(host.Unload()) << "the module stayed loaded";
    EXPECT_TRUE(host.Failures().empty())
        << "a call of the host's failed, so the test proves nothing:" << Lines(host.Failures());
    // Null when SetUp stopped before naming the window.
    if (const HWND other = host.WindowOf(Role::Other))
        DestroyWindow(other);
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
    return Agrees(host.TakeLog(), expected);
}
