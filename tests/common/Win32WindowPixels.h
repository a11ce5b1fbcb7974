#pragma once

// Reads what a Win32 window shows: the pixels of its client area as they are now, child windows
// included, without asking anything to paint (a screenshot of the window). Windows only.

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <vector>

// 0xRRGGBB, row after row; empty when the window cannot be read.
inline std::vector<uint32_t> readWindowPixels (HWND window, int width, int height)
{
    std::vector<uint32_t> pixels;
    HDC source = GetDC (window);
    HDC memory = CreateCompatibleDC (source);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);

    if (bitmap != nullptr)
    {
        auto* old = SelectObject (memory, bitmap);

        if (BitBlt (memory, 0, 0, width, height, source, 0, 0, SRCCOPY))
        {
            GdiFlush();
            const auto* data = static_cast<const uint32_t*> (bits);
            pixels.assign (data, data + width * height);

            for (auto& pixel : pixels)
                pixel &= 0xffffff;
        }

        SelectObject (memory, old);
        DeleteObject (bitmap);
    }

    DeleteDC (memory);
    ReleaseDC (window, source);
    return pixels;
}
