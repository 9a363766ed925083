// How a test in the real editor says what must hold, in one way: every step that looks at the
// editor gives a Found, and a check either prints "FILE:LINE: ok: WHAT" or prints
// "FILE:LINE: FAILED: WHAT: what was seen". As GoogleTest's ASSERT_* and EXPECT_*, Require ends
// the test at a failure; Check records it and goes on, for an observation after which the test
// can still see more (a row of the shortcut-key dialog, a menu's texts). A test ends with
// "N checks, M failed". The lines go to standard output, in UTF-8, as the test runs.
//
// A check made inside a shared step is reported at the test's own line first, then at the
// step's: "tests.cpp:142 › steps.cpp:55: ok: WHAT", as Wine's winetest_push_context does. A
// step takes the line it was called from as its last parameter, `Caller caller = Here()`, and
// holds a Step for as long as it runs.
#pragma once

#include <windows.h>

#include <source_location>
#include <string>

// What a look at the editor found: whether what was asked holds, what was seen (the reason,
// when it does not), and what it gives when it does: a text (a title, a probe's reply), a frame,
// a place on the screen.
struct Found {
    bool holds = false;
    std::string seen;
    std::string text;
    unsigned frame = 0;
    RECT rect{};
};

inline Found Holding() { return {true}; }
inline Found HoldingText(std::string text) { return {true, "", std::move(text)}; }
inline Found HoldingFrame(unsigned frame) { return {true, "", "", frame}; }
inline Found HoldingRect(const RECT &rect) { return {true, "", "", 0, rect}; }
inline Found NotHolding(std::string seen) { return {false, std::move(seen)}; }

// The line a shared step was called from.
typedef std::source_location Caller;
inline Caller Here(Caller caller = Caller::current()) { return caller; }

// For as long as it lives, the checks made are reported at its caller's line first.
class Step {
public:
    explicit Step(const Caller &caller);
    ~Step();
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;
};

// A difference known in one platform or setup, marked at the check it concerns, as Wine marks
// todo_wine and broken(): where it applies, the check is expected not to hold, and is reported
// "todo"; should it hold there, it fails as having unexpectedly passed, so that a difference
// that went away is seen. `applies` is the platform's or setup's test (InSetup("aviutl-1.10")).
struct Known {
    bool applies = false;
    const char *why = "";
};
inline Known KnownIn(bool applies, const char *why) { return {applies, why}; }

// "ok: WHAT", giving what was found; or "FAILED: WHAT: SEEN", and the test ends. Where a known
// difference applies and the check does not hold: "todo: WHAT: SEEN (WHY)", and the test
// ends there, neither passed nor failed.
Found Require(const std::string &what, const Found &found, Known known = {},
              std::source_location where = std::source_location::current());
// The same, but a failure is recorded and the test goes on; true when it held.
bool Check(const std::string &what, const Found &found, Known known = {},
           std::source_location where = std::source_location::current());

// Where a check made at WHERE now is reported: "tests.cpp:142 › steps.cpp:55".
std::string CheckPlace(std::source_location where = std::source_location::current());

// "FAILED: WHAT", and the test ends.
[[noreturn]] void Fail(const std::string &what, std::source_location where = std::source_location::current());

// A line of the test's report that is no check: what a step did or found, indented.
void Say(const std::string &line);

// Thrown by Fail, and by Require at a known difference (`todo`): the test ends there, and a
// failed one keeps what a failure leaves.
struct TestFailed {
    std::string what;
    bool todo = false;
};

// The checks made so far, those that failed, and those that met a known difference.
struct CheckCount {
    int made = 0, failed = 0, todo = 0;
};
CheckCount Checks();
// "N checks, M failed" (", K todo").
std::string CheckSummary();

// For the tests of the tests' own checks: "ok: WHAT" when the step fails, saying SAYS (its
// failure is then not the test's, and is not printed as one); otherwise the test fails.
void RequireFailing(const std::string &what, void (*step)(), const std::string &says,
                   std::source_location where = std::source_location::current());

// What a failure adds below its line (what reached the playback window), set by the session.
void SetFailureDetails(std::string (*details)());
