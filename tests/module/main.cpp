// The test program: pokoran-tests MODULE [gtest flags]. Each test loads MODULE afresh.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "module_test.h"
#include "text.h"

static std::wstring Module;

const std::wstring &ModulePath()
{
    return Module;
}

int main(int argc, char **argv)
{
    _setmode(_fileno(stdout), _O_BINARY); // failure reports are UTF-8
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        Module = WindowsPath(argv[1]);
    return RUN_ALL_TESTS();
}
