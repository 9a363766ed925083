#include "check.h"

#include <stdio.h>
#include <string.h>

namespace {

std::string (*Details)() = nullptr;
int Expecting = 0; // inside ExpectFailing: a failure is the step's, not the test's
CheckCount Count;

void Line(const std::string &text)
{
    fwrite(text.data(), 1, text.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// "tests.cpp:123: ", the file without its folder.
std::string Place(const std::source_location &where)
{
    const char *file = where.file_name();
    // The pointer moves past each separator, so it ends after the last one; a path without any is
    // kept whole.
    for (const char *c = file; *c; ++c)
        if (*c == '/' || *c == '\\')
            file = c + 1;
    return std::string(file) + ":" + std::to_string(where.line()) + ": ";
}

void Failed(const std::string &what, const std::source_location &where)
{
    ++Count.failed;
    Line(Place(where) + "FAILED: " + what);
    if (Details != nullptr) {
        const std::string details = Details();
        if (!details.empty())
            Line(details);
    }
}

// The check's outcome said; whether it held, and whether a known difference met it.
bool Report(const std::string &what, const Found &found, const Known &known, const std::source_location &where,
            bool &todo)
{
    todo = false;
    const std::string gone = what + ": it unexpectedly passed, though known not to hold here (" +
                             known.why + "): the difference is gone";
    // Here even Check throws, so a step under ExpectFailing ends at its first failure.
    if (Expecting > 0) { // the step's own: not counted, not said
        if (known.applies && found.holds)
            throw TestFailed{gone};
        if (!found.holds)
            throw TestFailed{what + (found.seen.empty() ? "" : ": " + found.seen), known.applies};
        return true;
    }
    ++Count.made;
    if (known.applies && found.holds) {
        Failed(gone, where);
        return false;
    }
    if (known.applies) {
        ++Count.todo;
        todo = true;
        Line(Place(where) + "todo: " + what + (found.seen.empty() ? "" : ": " + found.seen) + " (" + known.why + ")");
        return false;
    }
    if (!found.holds) {
        Failed(what + (found.seen.empty() ? "" : ": " + found.seen), where);
        return false;
    }
    Line(Place(where) + "ok: " + what);
    return true;
}

} // namespace

std::string Expect(const std::string &what, const Found &found, Known known, std::source_location where)
{
    bool todo;
    if (!Report(what, found, known, where, todo))
        throw TestFailed{what, todo};
    return found.value;
}

bool Check(const std::string &what, const Found &found, Known known, std::source_location where)
{
    bool todo;
    return Report(what, found, known, where, todo);
}

void Fail(const std::string &what, std::source_location where)
{
    if (Expecting > 0)
        throw TestFailed{what};
    Failed(what, where);
    throw TestFailed{what};
}

CheckCount Checks() { return Count; }

std::string CheckSummary()
{
    return std::to_string(Count.made) + " checks, " + std::to_string(Count.failed) + " failed" +
           (Count.todo > 0 ? ", " + std::to_string(Count.todo) + " todo" : "");
}

void ExpectFailing(const std::string &what, void (*step)(), const std::string &says, std::source_location where)
{
    std::string failed;
    bool failed_at_all = false;
    ++Expecting;
    try {
        step();
    } catch (const TestFailed &failure) {
        failed = failure.what;
        failed_at_all = true;
    }
    // Lowered before the verdict, so that the Fail and Expect below print and count as the test's
    // own.
    --Expecting;
    if (!failed_at_all)
        Fail(what + ": the step passed", where);
    // An empty `says` is found in every text, so any failure of the step then passes.
    if (failed.find(says) == std::string::npos)
        Fail(what + ": the step failed, but not saying \"" + says + "\": " + failed, where);
    Expect(what + ": " + failed, Holding(), {}, where);
}

void Say(const std::string &line) { Line("  " + line); }

void SetFailureDetails(std::string (*details)()) { Details = details; }
