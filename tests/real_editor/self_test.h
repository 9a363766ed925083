// The tests of the program's own parts that need no editor (editor-tests --self-test).
#pragma once

// Runs them, as a test runs its checks; a failure ends them.
// They cover the manifest's mend, the SHA-384 by which a session names its setup, a known
// difference that went away, and a setup's known difference applying to its part alone. They
// cover the point of a caption that a click aims at, beside a window over it and beside a part
// WM_NCHITTEST calls no caption. Their windows are topmost, so that no other program's window
// fails them.
void SelfTest();
