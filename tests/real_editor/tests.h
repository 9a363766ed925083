// The table of the tests in the real editor (tests.cpp): a test is its function and its row
// there, with a line in tests.txt for CTest; the table of the tests in the developers' guide is
// written from this one (editor-tests --table, check-list).
#pragma once

#include <vector>

// What a test needs beside the editor and the module.
enum class Needs {
    EditorAlone,
    Exedit, // 拡張編集 (POKORAN_EXEDIT): skipped without it
};

struct EditorTest {
    const char *name; // lower-case letters, digits and "_", as tests.txt lists it
    Needs needs;
    void (*run)();
    const char *description; // one line, Markdown, for the table of the tests
};

const std::vector<EditorTest> &EditorTests();
