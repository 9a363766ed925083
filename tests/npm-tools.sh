# Sourced, after expect.sh, by the tests written in bash that run npm packages: the one way they
# install them. Defines functions only.

# npm_tools FOLDER PACKAGE@VERSION...: installs the packages at those fixed versions into
# FOLDER/node_modules on first use, and again only when the list changes (FOLDER/packages holds
# the list installed). It fails the test when npm cannot, its output in FOLDER/npm.log.
# Each test has a folder of its own: npm, installing one list, removes the packages of another
# from its folder.
npm_tools() {
    local folder=$1
    shift
    [ "$(cat "$folder/packages" 2>/dev/null)" != "$*" ] || return 0
    mkdir -p "$folder"
    npm install --prefix "$folder" --no-save --no-package-lock --no-audit --no-fund "$@" \
        >"$folder/npm.log" 2>&1 || fail "cannot install $* (see $folder/npm.log)"
    echo "$*" >"$folder/packages"
}
