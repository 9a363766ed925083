# Read by CTest when it starts: adds one test per suite of the test program, each a Wine process
# that runs the suite's tests one after another, every test with a fresh load of the module.
# The suites are listed from the program itself, again only once it has been rebuilt.
# Set by the including file: PROGRAM, MODULE, EMULATOR, LIST_FILE.
if(NOT EXISTS "${PROGRAM}")
    add_test(pokoran-tests_NOT_BUILT pokoran-tests_NOT_BUILT)
    return()
endif()

if(NOT EXISTS "${LIST_FILE}" OR "${PROGRAM}" IS_NEWER_THAN "${LIST_FILE}")
    execute_process(COMMAND "${EMULATOR}" "${PROGRAM}" --gtest_list_tests
        OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 300)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cannot list the tests of ${PROGRAM}: ${result}\n${listing}")
    endif()
    # A suite is a line of its own, unindented, ending in a dot; its tests follow, indented.
    string(REGEX MATCHALL "(^|\n)[^ \n][^\n]*\\." lines "${listing}")
    set(suites "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^\n?(.*)\\.$" "\\1" suite "${line}")
        list(APPEND suites "${suite}")
    endforeach()
    file(WRITE "${LIST_FILE}" "${suites}")
endif()

file(READ "${LIST_FILE}" suites)
foreach(suite IN LISTS suites)
    add_test("${suite}" "${EMULATOR}" "${PROGRAM}" "${MODULE}" "--gtest_filter=${suite}.*")
    # The module looks for the playback window in every process on the desktop: suites running
    # side by side would find each other's windows. They go first, one after another
    # (tests/CMakeLists.txt, user_wine_prefix_untouched).
    set_tests_properties("${suite}" PROPERTIES RESOURCE_LOCK standin_desktop COST 900)
endforeach()
