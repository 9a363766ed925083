// How a test in the real editor says what must hold, in one way: every step that looks at the
// editor gives a Found, and Expect either prints "ok: WHAT" and hands on what was found, or
// prints "FAILED: WHAT: what was seen" and ends the test. The lines go to standard output, in
// UTF-8, as the test runs.
#pragma once

#include <string>

// What a look at the editor found: whether what was asked holds, what was seen (the reason,
// when it does not), and the value it gives when it does (a frame, a title, a rectangle...).
struct Found {
    bool holds = false;
    std::string seen;
    std::string value;
};

inline Found Holding(std::string value = "") { return {true, "", std::move(value)}; }
inline Found NotHolding(std::string seen) { return {false, std::move(seen), ""}; }

// "ok: WHAT" and the value found; or "FAILED: WHAT: SEEN", and the test ends.
std::string Expect(const std::string &what, const Found &found);

// "FAILED: WHAT", and the test ends.
[[noreturn]] void Fail(const std::string &what);

// A line of the test's report that is no check: what a step did or found, indented.
void Say(const std::string &line);

// Thrown by Fail: the test ends there, and its session keeps what a failure leaves.
struct TestFailed {
    std::string what;
};

// For the tests of the tests' own checks: "ok: WHAT" when the step fails, saying SAYS (its
// failure is then not the test's, and is not printed as one); otherwise the test fails.
void ExpectFailing(const std::string &what, void (*step)(), const std::string &says);

// What a failure adds below its line (what reached the playback window), set by the session.
void SetFailureDetails(std::string (*details)());
