// JUCE's JPEG loader includes <jpeglib.h> inside a namespace of its own, after <windows.h>, and
// then names that namespace's `boolean`. Under MinGW, libjpeg sees rpcndr.h's `boolean` and
// declares none of its own, so there is none in that namespace. The one declared here is the type
// libjpeg was built with on Windows (unsigned char), so both sides agree.
#ifndef VORN_MINGW_JPEGLIB_H
#define VORN_MINGW_JPEGLIB_H
#pragma GCC system_header
typedef unsigned char boolean;
#include_next <jpeglib.h>
#endif
