/*
 * Works out which known builds of the editor's parts a folder holds, by hashing files and looking
 * the digests up in a built-in table. SetupFound hashes each main file it finds, matches name and
 * hash against KnownParts, and leaves the resulting names in Parts. SetupParts and InSetup only
 * read that list, so they tell nothing until SetupFound or SetupPartsInstead has filled it. The
 * same digest code also serves FileSha384Hex, which touches neither the table nor the list.
 */
#include "setup.h"

#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include "text.h"

namespace {

// The included table fills these by position, so the order of the fields must stay part,
// main_file, hash.
struct KnownPart {
    const wchar_t *part, *main_file;
    const char *hash; // "sha384-" and the digest in base64
};

const KnownPart KnownParts[] = {
#include "known_parts.inc"
};

// Shared by the whole process with no lock, and replaced as a whole by each SetupFound or
// SetupPartsInstead.
std::vector<std::string> Parts;

// SHA-384 (FIPS 180-4: SHA-512's rounds from SHA-384's start, the first 48 bytes of the digest),
// here rather than from bcrypt, which under Wine takes half a second to come up in each process.
const uint64_t Rounds[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

// n must be 1 to 63: with 0 the left shift would be by 64, which is undefined for a 64-bit value.
uint64_t Rotated(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

void Block(uint64_t state[8], const unsigned char *block)
{
    uint64_t w[80];
    // The words are big-endian in the block whatever the machine's own order, so they are put
    // together byte by byte.
    for (int i = 0; i < 16; ++i) {
        w[i] = 0;
        for (int j = 0; j < 8; ++j)
            w[i] = (w[i] << 8) | block[i * 8 + j];
    }
    for (int i = 16; i < 80; ++i)
        w[i] = w[i - 16] + (Rotated(w[i - 15], 1) ^ Rotated(w[i - 15], 8) ^ (w[i - 15] >> 7)) + w[i - 7] +
               (Rotated(w[i - 2], 19) ^ Rotated(w[i - 2], 61) ^ (w[i - 2] >> 6));
    uint64_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5],
             g = state[6], h = state[7];
    for (int i = 0; i < 80; ++i) {
        const uint64_t t1 = h + (Rotated(e, 14) ^ Rotated(e, 18) ^ Rotated(e, 41)) + ((e & f) ^ (~e & g)) +
                            Rounds[i] + w[i];
        const uint64_t t2 = (Rotated(a, 28) ^ Rotated(a, 34) ^ Rotated(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order matters: each variable takes its neighbour's old value before that is
        // overwritten, and e needs d before d becomes c.
        h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    const uint64_t after[8] = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i)
        state[i] += after[i];
}

// The file's SHA-384; false when it cannot be read.
bool Sha384(const std::wstring &path, unsigned char digest[48])
{
    FILE *file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return false;
    uint64_t state[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
                         0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
    // The spare 256 bytes take the padding: at most 65535 bytes read grow to 65664.
    std::vector<unsigned char> data(65536 + 256);
    uint64_t total = 0;
    for (size_t length;;) {
        length = fread(data.data(), 1, 65536, file);
        total += length;
        if (length < 65536) { // the last part: padded, the length in bits at its end
            data[length++] = 0x80;
            // With 3 bytes read, 0x80 goes at index 3, zeros run to index 111, and the 16 length
            // bytes complete 128. With 120 read, the length no longer fits in that block, so the
            // zeros run on to 240 and the total is 256.
            while (length % 128 != 112)
                data[length++] = 0;
            // The length field is 128 bits wide; its upper half is zero, since the bit count is
            // kept in 64 bits.
            for (int i = 0; i < 8; ++i)
                data[length++] = 0;
            for (int i = 7; i >= 0; --i)
                data[length++] = static_cast<unsigned char>((total * 8) >> (8 * i));
        }
        for (size_t at = 0; at + 128 <= length; at += 128)
            Block(state, data.data() + at);
        if (length != 65536)
            break;
    }
    // Asked before fclose, after which the stream may not be used. On a read error the digest is
    // still written, so callers must go by the result.
    const bool read = !ferror(file);
    fclose(file);
    // Only state[0] to state[5] are used, high byte first: byte 9 is state[1] >> 48.
    for (int i = 0; i < 48; ++i)
        digest[i] = static_cast<unsigned char>(state[i / 8] >> (56 - 8 * (i % 8)));
    return read;
}

// The file's SHA-384 as the table writes it ("sha384-" and the digest in base64), or empty when
// it cannot be read.
std::string FileHash(const std::wstring &path)
{
    unsigned char digest[48];
    if (!Sha384(path, digest))
        return "";
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text = "sha384-";
    for (int i = 0; i < 48; i += 3) { // 48 bytes: 64 characters, no padding
        // Three bytes make 24 bits, cut into four 6-bit indices: 4d 61 6e gives 19, 22, 5, 46,
        // that is "TWFu".
        const unsigned v = digest[i] << 16 | digest[i + 1] << 8 | digest[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            text += alphabet[(v >> shift) & 63];
    }
    return text;
}

} // namespace

std::string FileSha384Hex(const std::wstring &path)
{
    unsigned char digest[48];
    if (!Sha384(path, digest))
        return "";
    std::string hex;
    for (unsigned char byte : digest) {
        // Two digits and the terminating null that snprintf writes.
        char two[3];
        snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

void SetupPartsInstead(const std::vector<std::string> &parts) { Parts = parts; }

void SetupFound(const std::wstring &editor_folder, const std::wstring &exedit_in)
{
    Parts.clear();
    for (const wchar_t *file : {L"aviutl.exe", L"exedit.auf", L"patch.aul"}) {
        // Only exedit.auf moves with exedit_in: with "plugins" it is sought in plugins under the
        // editor's folder, the other two still directly in it.
        const bool exedit = wcscmp(file, L"exedit.auf") == 0 && exedit_in != L".";
        const std::wstring path = editor_folder + L"\\" + (exedit ? exedit_in + L"\\" : L"") + file;
        // A missing file adds no entry, so a position in Parts does not tell which file it stands
        // for.
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        const std::string hash = FileHash(path);
        std::string name = Utf8FromWide(file) + " (not a part the table knows)";
        // Name (in any case) and hash must both match, so a known file under another part's name
        // is not recognised. The loop does not stop at a match: were two entries to fit, the last
        // would win.
        for (const KnownPart &known : KnownParts)
            if (_wcsicmp(known.main_file, file) == 0 && hash == known.hash)
                name = Utf8FromWide(known.part);
        Parts.push_back(name);
    }
}

// The reference is to the live list: its contents change with the next SetupFound or
// SetupPartsInstead.
const std::vector<std::string> &SetupParts() { return Parts; }

// The name must match exactly, case and version included, and must not be null, as it is compared
// with a std::string.
bool InSetup(const char *part)
{
    for (const std::string &found : Parts)
        if (found == part)
            return true;
    return false;
}
