// The table of the tests in the real editor (tests.cpp).
#pragma once

#include <vector>

// What a test has beside the editor and the module.
enum class Has {
    EditorAlone,
    Exedit, // 拡張編集 (POKORAN_EXEDIT): skipped without it
};

struct EditorTest {
    const char *name; // lower-case letters, digits and "_", as tests.txt lists it
    Has has;
    void (*run)();
};

const std::vector<EditorTest> &EditorTests();
