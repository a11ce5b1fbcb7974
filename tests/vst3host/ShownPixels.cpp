/*
 * Reads what an editor's window shows as 0xRRGGBB pixels and saves pixels as a PPM picture. Only
 * Windows reads the window, through its native handle at the component's size in physical pixels;
 * elsewhere, or with no peer, the result is empty.
 */
#include "ShownPixels.h"

#if JUCE_WINDOWS
 #include "../common/Win32WindowPixels.h"
#endif

std::vector<uint32_t> readShownPixels (juce::Component& onDesktop)
{
   #if JUCE_WINDOWS
    if (auto* peer = onDesktop.getPeer())
    {
        const auto scale = peer->getPlatformScaleFactor();
        return readWindowPixels (static_cast<HWND> (peer->getNativeHandle()),
                                 juce::roundToInt (onDesktop.getWidth() * scale),
                                 juce::roundToInt (onDesktop.getHeight() * scale));
    }
   #else
    juce::ignoreUnused (onDesktop);
   #endif

    return {};
}

bool writePpm (const juce::File& file, const std::vector<uint32_t>& pixels, int width, int height)
{
    if (pixels.size() != (size_t) (width * height))
        return false;

    juce::MemoryOutputStream out;
    out << "P6\n" << width << " " << height << "\n255\n";

    for (const auto pixel : pixels)
    {
        // Red, green and blue bytes go out in that order; the top byte is dropped.
        out.writeByte ((char) (pixel >> 16));
        out.writeByte ((char) (pixel >> 8));
        out.writeByte ((char) pixel);
    }

    return file.replaceWithData (out.getData(), out.getDataSize());
}
