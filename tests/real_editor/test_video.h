// The test video that make-avi.exe makes (make_avi.cpp) and the tests open: its length, by
// which a test knows the whole of it is there.
#pragma once

const unsigned TestVideoFrames = 3000; // 96 x 72, 10 frames a second: five minutes
const unsigned TestVideoRate = 10;
