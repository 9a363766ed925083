// make-avi OUT.avi: writes a small uncompressed AVI for the editor to open and play: 3000
// frames of 96 x 72 at 10 frames a second, 24-bit RGB, each frame a bar at its own place over a
// shade of its own, so that frames tell apart in a screenshot. Five minutes: longer than any
// test may take (its session's limit), so no test can see the video run out and go back to
// frame 1, which would pass for a stop. 62 MB, made once per build.
#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "session.h"

namespace {

const uint32_t Width = 96, Height = 72, Frames = TestVideoFrames, Rate = TestVideoRate;
const uint32_t FrameBytes = Width * 3 * Height; // rows of 288 bytes: already 4-byte aligned

std::vector<uint8_t> Out;

void U32(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        Out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void U16(uint16_t value)
{
    Out.push_back(static_cast<uint8_t>(value));
    Out.push_back(static_cast<uint8_t>(value >> 8));
}

void Tag(const char *tag)
{
    Out.insert(Out.end(), tag, tag + 4);
}

// Starts a chunk or list; Close() fills in its size.
size_t Open(const char *tag, const char *list_type = nullptr)
{
    Tag(tag);
    const size_t at = Out.size();
    U32(0);
    if (list_type != nullptr)
        Tag(list_type);
    return at;
}

void Close(size_t at)
{
    const uint32_t size = static_cast<uint32_t>(Out.size() - at - 4);
    for (int i = 0; i < 4; ++i)
        Out[at + i] = static_cast<uint8_t>(size >> (8 * i));
    if (Out.size() & 1)
        Out.push_back(0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const size_t riff = Open("RIFF", "AVI ");
    const size_t hdrl = Open("LIST", "hdrl");
    const size_t avih = Open("avih");
    U32(1000000 / Rate); // microseconds per frame
    U32(FrameBytes * Rate);
    U32(0);
    U32(0x10); // AVIF_HASINDEX
    U32(Frames);
    U32(0);
    U32(1); // streams
    U32(FrameBytes);
    U32(Width);
    U32(Height);
    for (int i = 0; i < 4; ++i)
        U32(0);
    Close(avih);
    const size_t strl = Open("LIST", "strl");
    const size_t strh = Open("strh");
    Tag("vids");
    Tag("DIB ");
    U32(0);
    U16(0);
    U16(0);
    U32(0);
    U32(1);    // scale
    U32(Rate); // rate
    U32(0);
    U32(Frames);
    U32(FrameBytes);
    U32(0xFFFFFFFF);
    U32(0);
    U16(0);
    U16(0);
    U16(static_cast<uint16_t>(Width));
    U16(static_cast<uint16_t>(Height));
    Close(strh);
    const size_t strf = Open("strf");
    U32(40); // BITMAPINFOHEADER
    U32(Width);
    U32(Height);
    U16(1);
    U16(24);
    U32(0); // BI_RGB
    U32(FrameBytes);
    for (int i = 0; i < 4; ++i)
        U32(0);
    Close(strf);
    Close(strl);
    Close(hdrl);

    const size_t movi = Open("LIST", "movi");
    std::vector<uint32_t> offsets;
    for (uint32_t frame = 0; frame < Frames; ++frame) {
        offsets.push_back(static_cast<uint32_t>(Out.size() - (movi + 4)));
        const size_t chunk = Open("00db");
        for (uint32_t y = 0; y < Height; ++y) {
            for (uint32_t x = 0; x < Width; ++x) {
                const bool bar = x / 8 == frame % (Width / 8);
                const uint8_t shade = static_cast<uint8_t>(40 + frame * 2);
                Out.push_back(bar ? 255 : shade);                         // blue
                Out.push_back(bar ? 255 : static_cast<uint8_t>(y * 2));   // green
                Out.push_back(bar ? 255 : static_cast<uint8_t>(200 - frame)); // red
            }
        }
        Close(chunk);
    }
    Close(movi);
    const size_t idx1 = Open("idx1");
    for (uint32_t offset : offsets) {
        Tag("00db");
        U32(0x10); // AVIIF_KEYFRAME
        U32(offset);
        U32(FrameBytes);
    }
    Close(idx1);
    Close(riff);

    FILE *file = fopen(argv[1], "wb");
    if (file == nullptr)
        return 1;
    const bool written = fwrite(Out.data(), 1, Out.size(), file) == Out.size();
    return fclose(file) == 0 && written ? 0 : 1;
}
