#include "check.h"

#include <stdio.h>

namespace {

std::string (*Details)() = nullptr;
int Expecting = 0; // inside ExpectFailing: a failure is the step's, not the test's

void Line(const std::string &text)
{
    fwrite(text.data(), 1, text.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

} // namespace

std::string Expect(const std::string &what, const Found &found)
{
    if (!found.holds)
        Fail(what + (found.seen.empty() ? "" : ": " + found.seen));
    Line("ok: " + what);
    return found.value;
}

void Fail(const std::string &what)
{
    if (Expecting > 0)
        throw TestFailed{what};
    Line("FAILED: " + what);
    if (Details != nullptr) {
        const std::string details = Details();
        if (!details.empty())
            Line(details);
    }
    throw TestFailed{what};
}

void ExpectFailing(const std::string &what, void (*step)(), const std::string &says)
{
    std::string failed;
    ++Expecting;
    try {
        step();
    } catch (const TestFailed &failure) {
        failed = failure.what;
    }
    --Expecting;
    if (failed.empty())
        Fail(what + ": the step passed");
    if (failed.find(says) == std::string::npos)
        Fail(what + ": the step failed, but not saying \"" + says + "\": " + failed);
    Expect(what + ": " + failed, Holding());
}

void Say(const std::string &line) { Line("  " + line); }

void SetFailureDetails(std::string (*details)()) { Details = details; }
