// The README's pictures from the real editor (pictures.cpp).
#pragma once

#include <string>

// Takes them into the folder given, as BMP files.
void TakePictures(const std::wstring &folder);
