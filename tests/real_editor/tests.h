// The table of the tests in the real editor (tests.cpp): a test is its function and its row
// there. CTest's list (tests.txt) and the table of the tests in the developers' guide are
// written from the rows (editor-tests --costs and --table, by check-list --write).
#pragma once

#include <vector>

// What a test needs beside the editor and the module.
enum class Needs {
    EditorAlone,
    Exedit, // 拡張編集 (POKORAN_EXEDIT): skipped without it
};

struct EditorTest {
    const char *name; // lower-case letters, digits and "_"
    Needs needs;
    void (*run)();
    const char *description; // one line, Markdown, for the table of the tests
    unsigned cost; // the seconds it takes here: CTest starts the costliest first
};

const std::vector<EditorTest> &EditorTests();
