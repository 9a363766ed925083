# Sourced by the tests written in bash: the one way they say what must hold. Defines functions
# only. What the tests say goes to standard error, so that $(…) takes only what a helper prints.
#   expect WHAT COMMAND..., fail WHAT...   a fault ends the test
#   passed WHAT..., failed WHAT..., finish  a test that goes through a table, row by row

# expect WHAT COMMAND...: runs the command. When it succeeds, "ok: WHAT" and what the command
# printed; else fail WHAT, with what the command printed.
expect() {
    local what=$1 printed
    shift
    if printed=$("$@"); then
        echo "ok: $what" >&2
        [ -z "$printed" ] || printf '%s\n' "$printed"
    else
        fail "$what${printed:+: $printed}"
    fi
}

# fail WHAT...: "FAILED: WHAT", then what the test adds (a function failure_details, when it has
# one). The test ends with status 1, from inside $(…) too. There fail tells the test's own shell
# with SIGUSR1, which ends it through its EXIT trap, as `exit 1` would, once it has run
# `fail_ends_the_test`.
fail() {
    echo "FAILED: $*" >&2
    if declare -F failure_details >/dev/null; then failure_details >&2; fi
    [ "$BASHPID" = "$$" ] || kill -USR1 "$$"
    exit 1
}

# Has a fail inside $(…) end the test, through its EXIT trap.
fail_ends_the_test() {
    trap 'exit 1' USR1
}

# For a test that goes through a table and says of every row whether it held.
# passed WHAT...: "ok: WHAT".
passed() { echo "ok: $*" >&2; }

# failed WHAT...: "FAILED: WHAT", and the test goes on. Call it from the test's own shell, not
# from inside $(…) or a pipeline, where the count would be lost.
failed() {
    echo "FAILED: $*" >&2
    expect_failures=$((${expect_failures:-0} + 1))
}

# finish: ends the test, with status 0, or 1 when anything failed.
finish() {
    [ "${expect_failures:-0}" -eq 0 ] || exit 1
    exit 0
}
