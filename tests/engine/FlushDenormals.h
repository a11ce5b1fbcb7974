#pragma once

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
 #include <xmmintrin.h>
 #define VORN_FLUSH_DENORMALS_MXCSR 1
#else
 #define VORN_FLUSH_DENORMALS_MXCSR 0
#endif

// Flush-to-zero and denormals-are-zero for the life of the object, as the processor runs the
// engine (the same bits of MXCSR that juce::ScopedNoDenormals sets on x86), without JUCE. On
// other processors it changes nothing.
class FlushDenormals
{
public:
    FlushDenormals() noexcept
    {
       #if VORN_FLUSH_DENORMALS_MXCSR
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u);
       #endif
    }

    ~FlushDenormals()
    {
       #if VORN_FLUSH_DENORMALS_MXCSR
        _mm_setcsr (saved);
       #endif
    }

    FlushDenormals (const FlushDenormals&) = delete;
    FlushDenormals& operator= (const FlushDenormals&) = delete;

private:
    unsigned saved = 0;
};
