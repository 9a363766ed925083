@echo off
rem The stand-in suite and the stand-in host's session, run natively: CI's Windows job runs
rem this in the native bundle the Linux job built (build/native), and the test native_command
rem runs it in a copy of that bundle under Wine. Stops at the first failure, saying which, with
rem exit status 1. Its lines end in CRLF, as Windows' cmd needs them.
setlocal
cd /d "%~dp0"

echo == the stand-in suite: tests\pokoran-tests.exe pokoran.auf
tests\pokoran-tests.exe pokoran.auf
if %errorlevel% neq 0 (
    echo FAILED: the stand-in suite, exit %errorlevel%
    exit /b 1
)

echo == the stand-in host's session: standin-host.exe pokoran.auf
standin-host.exe pokoran.auf >session.txt
set status=%errorlevel%
type session.txt
if %status% neq 0 (
    echo FAILED: the stand-in host's session, exit %status%
    exit /b 1
)
rem Both keys reached their commands, the commands the playback window, and the window-state
rem notification came (the Japanese around them find would read in the system's code page).
rem Each line missing is named, and the command stops after the loop: an exit inside one does
rem not end the command under Wine. Windows' own find, not one a PATH may put first (Git's).
set missing=
for %%l in ("HOST_MSG_MENU_COMMAND id 10000" "WM_COMMAND wparam 105 lparam 0" "HOST_MSG_MENU_COMMAND id 10001" "WM_COMMAND wparam 101 lparam 0" "HOST_MSG_WINDOW_STATE") do (
    "%SystemRoot%\System32\find.exe" %%l session.txt >nul
    if errorlevel 1 (
        echo FAILED: the stand-in host's session shows no %%~l
        set missing=yes
    )
)
if defined missing exit /b 1
echo the stand-in suite and the stand-in host's session passed
