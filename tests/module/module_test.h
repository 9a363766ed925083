// The tests' view of the stand-in host: a freshly loaded module for each test, and the tables
// of what it must do (interaction.h), one entry per interaction, oldest first.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "editor.h"
#include "interaction.h"
#include "standin_host.h"

// The module under test, as given on the command line.
const std::wstring &ModulePath();

// Both commands registered with the filter's window, play or pause first. Inline, so that
// tables of other files made from it are made after it.
inline const Sequence BothRegistered = {
    Registered(editor::PLAY_PAUSE, Role::Filter),
    Registered(editor::STOP, Role::Filter),
};
// `first`, then `rest`.
Sequence Then(Sequence first, const Sequence &rest);

// `got` is what `table` describes; else the failure says how it differs (Mismatch).
::testing::AssertionResult Agrees(const std::vector<Interaction> &got, const Sequence &table);

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The record's window becomes the one `role` names.
    void SetRecordWindow(Role role) { host.SetRecordWindow(host.WindowOf(role)); }
    // The log since the last check is what `expected` describes; the log is then taken.
    ::testing::AssertionResult Interactions(const Sequence &expected);

    // Its windows named as the log names them: the host's own, and Role::Other, a window of
    // the test's that is neither the filter's nor the playback window.
    StandinHost host;
};
