#include "check.h"

#include <stdio.h>

namespace {

std::string (*Details)() = nullptr;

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
    Line("FAILED: " + what);
    if (Details != nullptr) {
        const std::string details = Details();
        if (!details.empty())
            Line(details);
    }
    throw TestFailed();
}

void Say(const std::string &line) { Line("  " + line); }

void SetFailureDetails(std::string (*details)()) { Details = details; }
