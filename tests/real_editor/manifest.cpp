/*
 * Edits the manifest inside an exe as plain text, not as an XML tree. Find scans for one tag and
 * gives its offsets, and WithCodePage932 makes a single splice there, so the bytes around the
 * splice stay as they were. EmbeddedManifest and EmbedManifest carry the bytes out of the exe file
 * and back into it. An empty string from WithCodePage932 is a refusal, not a manifest to embed,
 * while from EmbedManifest it means success.
 */
#include "manifest.h"

#include <windows.h>

#include <ctype.h>
#include <string.h>

#include "text.h"

namespace {

const WORD NEUTRAL = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

// Declares its own default namespace, so it can go inside a parent written with any prefix, or
// with none.
const char ActiveCodePage[] =
    "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">ja-JP</activeCodePage>";

// An element's tag in the manifest, by its local name, whatever its namespace prefix.
struct Tag {
    // Left at npos when nothing was found, which is what callers test.
    size_t at = std::string::npos; // its '<'
    size_t end = 0;                // past its '>'
    // Keeps the colon, so that prefix + name spells a matching tag.
    std::string prefix;            // "asmv3:", or ""
    // Such an element has no inside to insert into: it has to be replaced whole.
    bool closes_itself = false;    // "<name/>"
};

// The cast matters: isalnum is undefined for negative values, which bytes of UTF-8 text above 127
// are where char is signed. A colon is no name character here, so Find's scan for a prefix stops
// at it.
bool NameChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }

// The first start tag (or, with `closing`, end tag) of the element `name`.
Tag Find(const std::string &xml, const std::string &name, bool closing)
{
    Tag tag;
    // Each '<' is a candidate, and one that fails a check below moves the scan to the next. In
    // "</asmv3:windowsSettings>", searched with `closing`, name_at is 2, colon 7 and local 8,
    // which gives the prefix "asmv3:".
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        size_t name_at = at + 1;
        if (closing != (name_at < xml.size() && xml[name_at] == '/'))
            continue;
        if (closing)
            ++name_at;
        size_t colon = name_at;
        while (colon < xml.size() && NameChar(xml[colon]))
            ++colon;
        const bool prefixed = colon < xml.size() && xml[colon] == ':';
        const size_t local = prefixed ? colon + 1 : name_at;
        // `local` is at most xml.size(), so compare cannot throw, even for a '<' that ends the
        // text.
        if (xml.compare(local, name.size(), name) != 0)
            continue;
        const size_t after = local + name.size();
        // The name must end here, or "assembly" would also match "<assemblyIdentity".
        if (after >= xml.size() || !(isspace(static_cast<unsigned char>(xml[after])) || xml[after] == '>' ||
                                     xml[after] == '/'))
            continue;
        const size_t close = xml.find('>', after);
        if (close == std::string::npos)
            return tag;
        tag.at = at;
        tag.end = close + 1;
        tag.prefix = xml.substr(name_at, local - name_at);
        tag.closes_itself = xml[close - 1] == '/';
        return tag;
    }
    return tag;
}

BOOL CALLBACK FirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found)
{
    *reinterpret_cast<WORD *>(found) = language;
    // One language is enough, so the enumeration stops; EmbedManifest reads the language stored,
    // not the enumeration's result.
    return FALSE;
}

std::string Error(const std::string &what) { return what + " (error " + std::to_string(GetLastError()) + ")"; }

} // namespace

bool EmbeddedManifest(const std::wstring &exe, std::string &manifest)
{
    manifest.clear();
    // Mapped as data: none of the exe's code runs and its imports are not loaded.
    const HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (image == nullptr)
        return false;
    const HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    const HGLOBAL loaded = resource ? LoadResource(image, resource) : nullptr;
    const void *bytes = loaded ? LockResource(loaded) : nullptr;
    // Copied before FreeLibrary, since the pointer leads into the mapped image.
    if (bytes != nullptr)
        manifest.assign(static_cast<const char *>(bytes), SizeofResource(image, resource));
    FreeLibrary(image);
    return resource != nullptr;
}

std::string WithCodePage932(const std::string &manifest)
{
    // Serves twice: as the test that this is an assembly manifest, and as the place where a new
    // application goes.
    const Tag assembly_end = Find(manifest, "assembly", true);
    if (assembly_end.at == std::string::npos)
        return "";
    // The offsets found in `manifest` hold in this copy too, because each path below edits it just
    // once.
    std::string mended = manifest;
    const Tag code_page = Find(manifest, "activeCodePage", false);
    if (code_page.at != std::string::npos) {
        if (code_page.closes_itself)
            return mended.replace(code_page.at, code_page.end - code_page.at, ActiveCodePage);
        // The value runs from the start tag to the next '<': of "UTF-8</activeCodePage>" the five
        // characters "UTF-8" are replaced, and the element's own tags stay.
        const size_t value_end = manifest.find('<', code_page.end);
        if (value_end == std::string::npos)
            return "";
        return mended.replace(code_page.end, value_end - code_page.end, "ja-JP");
    }
    const Tag settings = Find(manifest, "windowsSettings", false);
    if (settings.at != std::string::npos) {
        // "<asmv3:windowsSettings/>" is opened up into a start and an end tag with the same
        // prefix, around the new element.
        if (settings.closes_itself)
            return mended.replace(settings.at, settings.end - settings.at,
                                  "<" + settings.prefix + "windowsSettings>" + ActiveCodePage + "</" +
                                      settings.prefix + "windowsSettings>");
        // Right after the start tag, so ahead of the settings already there.
        return mended.insert(settings.end, ActiveCodePage);
    }
    // An application of its own: one of the compatibility section's is another element.
    return mended.insert(assembly_end.at, std::string("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">"
                                                      "<windowsSettings>") +
                                              ActiveCodePage + "</windowsSettings></application>");
}

std::string EmbedManifest(const std::wstring &exe, const std::string &manifest)
{
    // A resource is known by type, name and language: written under another language, the manifest
    // would stand beside the old one instead of replacing it.
    WORD language = NEUTRAL;
    if (const HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        EnumResourceLanguagesW(image, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), FirstLanguage,
                               reinterpret_cast<LONG_PTR>(&language));
        // Let go before the update, which has to rewrite this same file.
        FreeLibrary(image);
    }
    // FALSE keeps the exe's other resources.
    const HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
    if (update == nullptr)
        return Error("BeginUpdateResource on " + Utf8FromWide(exe));
    if (!UpdateResourceW(update, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), language,
                         const_cast<char *>(manifest.data()), static_cast<DWORD>(manifest.size()))) {
        // Worded before EndUpdateResourceW, which may change the last error.
        const std::string failed = Error("UpdateResource");
        // TRUE drops the pending change and still closes the handle.
        EndUpdateResourceW(update, TRUE);
        return failed;
    }
    // The file is written only here, so an update accepted above can still fail.
    if (!EndUpdateResourceW(update, FALSE))
        return Error("EndUpdateResource");
    return "";
}

std::string ManifestSelfTest()
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                             "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">";
    const std::string controls = "<dependency><dependentAssembly><assemblyIdentity type=\"win32\" "
                                 "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"/>"
                                 "</dependentAssembly></dependency>";
    const std::string compatibility = "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">"
                                      "<application><supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"
                                      "</application></compatibility>";
    const std::string added = "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>" +
                              std::string(ActiveCodePage) + "</windowsSettings></application>";
    const std::string dpi = "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>";
    const struct {
        const char *what;
        // An empty `mended` expects a refusal.
        std::string manifest, mended;
    } cases[] = {
        {"common controls only: an application added, the rest kept", head + controls + "</assembly>",
         head + controls + added + "</assembly>"},
        {"a compatibility section's application is not the asm.v3 one",
         head + compatibility + "</assembly>", head + compatibility + added + "</assembly>"},
        {"windowsSettings under prefixes: activeCodePage put into it",
         head + "<asmv3:application xmlns:asmv3=\"urn:schemas-microsoft-com:asm.v3\"><asmv3:windowsSettings>" + dpi +
             "</asmv3:windowsSettings></asmv3:application></assembly>",
         head + "<asmv3:application xmlns:asmv3=\"urn:schemas-microsoft-com:asm.v3\"><asmv3:windowsSettings>" +
             ActiveCodePage + dpi + "</asmv3:windowsSettings></asmv3:application></assembly>"},
        {"another activeCodePage: given ja-JP",
         head + "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings><activeCodePage "
                "xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>"
                "</windowsSettings></application></assembly>",
         head + added + "</assembly>"},
        {"no assembly manifest: refused", "MZ not a manifest", ""},
    };
    for (const auto &row : cases) {
        const std::string got = WithCodePage932(row.manifest);
        if (got != row.mended)
            return std::string(row.what) + ": got\n" + got + "\n  expected\n" + row.mended;
    }

    // Embedded into a copy of this program, read back, and mended there as a session does.
    wchar_t self[MAX_PATH], temp[MAX_PATH];
    // A path cut short is reported as a length equal to the buffer's, hence >=.
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) >= MAX_PATH || GetTempPathW(MAX_PATH, temp) == 0)
        return "no path for a copy of this program";
    // GetTempPathW's result ends in a backslash. The process id keeps test runs at the same time
    // off each other's copy.
    const std::wstring copy = std::wstring(temp) + L"pokoran-manifest-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    if (!CopyFileW(self, copy.c_str(), FALSE))
        return Error("cannot copy this program to " + Utf8FromWide(copy));
    std::string failed, read;
    const std::string plain = head + controls + "</assembly>";
    // Each step runs only if those before it held, and no branch returns, so the copy is deleted
    // whatever the outcome.
    if (std::string why = EmbedManifest(copy, plain); !why.empty())
        failed = "embedding a manifest: " + why;
    else if (!EmbeddedManifest(copy, read) || read != plain)
        failed = "the manifest embedded is not the one read back: " + read;
    else if (std::string why = EmbedManifest(copy, WithCodePage932(read)); !why.empty())
        failed = "embedding the mended manifest: " + why;
    else if (!EmbeddedManifest(copy, read) || read != WithCodePage932(plain))
        failed = "the mended manifest is not the one read back: " + read;
    DeleteFileW(copy.c_str());
    return failed;
}
