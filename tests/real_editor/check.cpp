#include "check.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

std::string (*Details)() = nullptr;
int ExpectedToFail = 0; // inside RequireFailing: a failure is the step's, not the test's
CheckCount Count;
std::vector<Caller> Callers; // the lines the steps running now were called from, the test's first

void Line(const std::string &text)
{
    fwrite(text.data(), 1, text.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// "tests.cpp:123", the file without its folder.
std::string FileLine(const std::source_location &where)
{
    const char *file = where.file_name();
    for (const char *c = file; *c; ++c)
        if (*c == '/' || *c == '\\')
            file = c + 1;
    return std::string(file) + ":" + std::to_string(where.line());
}

std::string Place(const std::source_location &where) { return CheckPlace(where) + ": "; }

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
    if (ExpectedToFail > 0) { // the step's own: not counted, not said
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

// The lines of the steps running now, then the check's.
std::string CheckPlace(std::source_location where)
{
    std::string place;
    for (const Caller &caller : Callers)
        place += FileLine(caller) + " › ";
    return place + FileLine(where);
}

Step::Step(const Caller &caller) { Callers.push_back(caller); }
Step::~Step() { Callers.pop_back(); }

Found Require(const std::string &what, const Found &found, Known known, std::source_location where)
{
    bool todo;
    if (!Report(what, found, known, where, todo))
        throw TestFailed{what, todo};
    return found;
}

bool Check(const std::string &what, const Found &found, Known known, std::source_location where)
{
    bool todo;
    return Report(what, found, known, where, todo);
}

void Fail(const std::string &what, std::source_location where)
{
    if (ExpectedToFail > 0)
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

void RequireFailing(const std::string &what, void (*step)(), const std::string &says, std::source_location where)
{
    std::string failed;
    bool failed_at_all = false;
    ++ExpectedToFail;
    try {
        step();
    } catch (const TestFailed &failure) {
        failed = failure.what;
        failed_at_all = true;
    }
    --ExpectedToFail;
    if (!failed_at_all)
        Fail(what + ": the step passed", where);
    if (failed.find(says) == std::string::npos)
        Fail(what + ": the step failed, but not saying \"" + says + "\": " + failed, where);
    Require(what + ": " + failed, Holding(), {}, where);
}

void Say(const std::string &line) { Line("  " + line); }

void SetFailureDetails(std::string (*details)()) { Details = details; }
