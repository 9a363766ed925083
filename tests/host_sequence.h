// The tests' view of the stand-in host: a freshly loaded module for each test, and the
// sequences of host interactions it must produce, one row per interaction, oldest first.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin_host.h"

// The module under test, as given on the command line.
const std::wstring &ModulePath();

// Which of the host's windows a row names.
enum Role { NoWindow, FilterWindow, PlaybackWindow, OtherWindow, PeerWindow, ClosedWindow };

struct ExpectedEvent {
    HostEventKind kind;
    Role window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    const char *text;
    int id;
    int key;
    int modifiers;
};

// FindWindowA with class "AviUtl" and title 再生ウィンドウ in code page 932, finding `found`.
ExpectedEvent Lookup(Role found);
ExpectedEvent Register(const char *text, Role window, int id, int key, int modifiers);
// SendMessageA to the playback window, received there before the call returned.
ExpectedEvent Sent(UINT message, WPARAM wparam, LPARAM lparam);
// SendMessageA to another window; received before the call returned if that is the playback window.
ExpectedEvent SentTo(Role window, UINT message, WPARAM wparam, LPARAM lparam);
// ShowWindow(window, SW_HIDE).
ExpectedEvent Hide(Role window);

typedef std::vector<ExpectedEvent> Sequence;

// Both commands registered with the filter's window, play or pause first.
extern const Sequence BothRegistered;
// A lookup that found `found`, then `rest`.
Sequence LookupThen(Role found, Sequence rest);

// `event` is the interaction `expected` describes: the same kind, window and content; for a
// lookup, class "AviUtl" and title 再生ウィンドウ in code page 932; for a registration, the
// host's own record passed; for a send, received when `expected` says so.
bool SameInteraction(const HostEvent &event, const HostEvent &expected);

// The texts and numbers the editor must receive, spelled out here as the editor sees them.
#define PLAY_PAUSE_TEXT "\x8d\xc4\x90\xb6\x2f\x88\xea\x8e\x9e\x92\xe2\x8e\x7e" // 再生/一時停止
#define STOP_TEXT "\x92\xe2\x8e\x7e"                                           // 停止
#define PLAYBACK_CLASS_932 "AviUtl"
#define PLAYBACK_TITLE_932 "\x8d\xc4\x90\xb6\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45" // 再生ウィンドウ
const int PLAY_PAUSE_ID = 10000;
const int STOP_ID = 10001;

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HWND WindowOf(Role role) const;
    // The record's window becomes the one `role` names.
    void SetRecordWindow(Role role) { host.SetRecordWindow(WindowOf(role)); }
    // The interactions since the last check are exactly `expected`; the log is then cleared.
    ::testing::AssertionResult Interactions(const Sequence &expected);

    StandinHost host;
    HWND other_window = nullptr; // a window of the host's that is neither the filter's nor playback
    HWND peer_window = nullptr;  // a playback window of another process, when a test starts one
    HWND closed_window = nullptr; // a playback window that was found and then closed
};
