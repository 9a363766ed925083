// The editor's code page, 932, from a manifest, whatever its aviutl.exe embeds.
//
// Windows makes a program's activation context from the manifest that its exe embeds as the
// resource RT_MANIFEST 1 (CREATEPROCESS_MANIFEST_RESOURCE_ID) and, only where it embeds none,
// from the file EXE.manifest beside it; Windows 10 1903 and later take the process's ANSI code
// page from that manifest's activeCodePage (ja-JP: 932). Wine does the same. So the session's
// copy of an aviutl.exe that embeds one gets that manifest back with activeCodePage ja-JP added
// and every other element kept (the common controls it asks for, its DPI awareness...); one that
// embeds none gets the manifest beside it.
#pragma once

#include <string>

// The manifest EXE embeds as RT_MANIFEST 1, as its bytes; false when it embeds none.
bool EmbeddedManifest(const std::wstring &exe, std::string &manifest);

// The manifest with activeCodePage ja-JP: put into its windowsSettings, or into a
// windowsSettings added to its asm.v3 application, or into an application added before its
// end; an activeCodePage it has already is given ja-JP. Empty when it is no assembly manifest.
std::string WithCodePage932(const std::string &manifest);

// EXE's RT_MANIFEST 1 made MANIFEST, in the language the one there had (or neutral); empty
// when it is done, else what failed.
std::string EmbedManifest(const std::wstring &exe, const std::string &manifest);

// The tests of the above on a table of manifests and a copy of this program: "" when they
// hold, else the first that failed. Needs no editor.
std::string ManifestSelfTest();
