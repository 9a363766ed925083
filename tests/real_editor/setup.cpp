#include "setup.h"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <stdio.h>

#include "text.h"

namespace {

struct KnownPart {
    const wchar_t *part, *main_file;
    const char *hash; // "sha384-" and the digest in base64
};

const KnownPart KnownParts[] = {
#include "known_parts.inc"
};

std::vector<std::string> Parts;

// The file's SHA-384 as the table writes it, or empty when it cannot be read.
std::string FileHash(const std::wstring &path)
{
    FILE *file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return "";
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    UCHAR digest[48];
    bool done = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA384_ALGORITHM, nullptr, 0) >= 0 &&
                BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    char buffer[65536];
    for (size_t length; done && (length = fread(buffer, 1, sizeof buffer, file)) > 0;)
        done = BCryptHashData(hash, reinterpret_cast<PUCHAR>(buffer), static_cast<ULONG>(length), 0) >= 0;
    done = done && BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
    fclose(file);
    if (hash != nullptr)
        BCryptDestroyHash(hash);
    if (algorithm != nullptr)
        BCryptCloseAlgorithmProvider(algorithm, 0);
    char text[128];
    DWORD length = sizeof text;
    if (!done || !CryptBinaryToStringA(digest, sizeof digest, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF,
                                       text, &length))
        return "";
    return std::string("sha384-") + text;
}

} // namespace

void SetupFound(const std::wstring &editor_folder)
{
    Parts.clear();
    for (const wchar_t *file : {L"aviutl.exe", L"exedit.auf", L"patch.aul"}) {
        const std::wstring path = editor_folder + L"\\" + file;
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        const std::string hash = FileHash(path);
        std::string name = Utf8FromWide(file) + " (not a part the table knows)";
        for (const KnownPart &known : KnownParts)
            if (_wcsicmp(known.main_file, file) == 0 && hash == known.hash)
                name = Utf8FromWide(known.part);
        Parts.push_back(name);
    }
}

const std::vector<std::string> &SetupParts() { return Parts; }

bool InSetup(const char *part)
{
    for (const std::string &found : Parts)
        if (found == part)
            return true;
    return false;
}
