# Settings for the Windows x64 cross build with MinGW-w64 (scripts/build-windows.sh), included
# right after JUCE is found.

if(NOT VORN_WINDOWS_DEPS OR NOT EXISTS "${VORN_WINDOWS_DEPS}/lib/libpng16.a")
    message(FATAL_ERROR "VORN_WINDOWS_DEPS must name the prefix scripts/build-windows-deps.sh fills")
endif()

# Debian's JUCE uses the system's image libraries and zlib rather than bundled copies; here they
# are static MinGW builds. zlib is given by file: CMake's finder would take the DLL import library.
find_file(VORN_WINDOWS_ZLIB libz.a PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH)
if(NOT VORN_WINDOWS_ZLIB)
    message(FATAL_ERROR "MinGW's static zlib is missing (Debian: libz-mingw-w64-dev)")
endif()

add_library(VornWindowsZlib STATIC IMPORTED)
set_target_properties(VornWindowsZlib PROPERTIES IMPORTED_LOCATION "${VORN_WINDOWS_ZLIB}")
add_library(VornWindowsPng STATIC IMPORTED)
set_target_properties(VornWindowsPng PROPERTIES
    IMPORTED_LOCATION "${VORN_WINDOWS_DEPS}/lib/libpng16.a"
    INTERFACE_LINK_LIBRARIES VornWindowsZlib)
add_library(VornWindowsJpeg STATIC IMPORTED)
set_target_properties(VornWindowsJpeg PROPERTIES IMPORTED_LOCATION "${VORN_WINDOWS_DEPS}/lib/libjpeg.a")

target_link_libraries(juce_graphics INTERFACE VornWindowsPng VornWindowsJpeg)
target_link_libraries(juce_core INTERFACE VornWindowsZlib)

# Our jpeglib.h comes first (see the file), then the libraries' own headers.
include_directories(BEFORE "${CMAKE_CURRENT_LIST_DIR}/mingw-include")
include_directories(SYSTEM "${VORN_WINDOWS_DEPS}/include")

# The CLAP headers live outside the MinGW root, where the search does not look.
if(NOT VORN_CLAP_INCLUDE_DIR AND EXISTS /usr/share/dpf/distrho/src/clap/entry.h)
    set(VORN_CLAP_INCLUDE_DIR /usr/share/dpf/distrho/src CACHE PATH "Folder holding the CLAP headers (clap/entry.h)")
endif()

# Tests run under Wine, in a prefix and on a virtual display of the build's own
# (tests/windows/wine-session.sh starts and stops them).
set(VORN_WINE_SESSION "${CMAKE_BINARY_DIR}/wine-session")
set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/windows/wine-session.sh;run;${VORN_WINE_SESSION}")

# Test programs built with GoogleTest run as one ctest entry each (or a few shards): listing their
# cases would mean running them under Wine at build time. FILTER is a GoogleTest filter.
function(vorn_add_emulated_gtest target)
    cmake_parse_arguments(arg "" "SHARDS;TIMEOUT;FILTER" "" ${ARGN})
    if(NOT arg_FILTER)
        set(arg_FILTER "*")
    endif()
    if(NOT arg_SHARDS)
        set(arg_SHARDS 1)
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 900)
    endif()
    math(EXPR last "${arg_SHARDS} - 1")
    foreach(shard RANGE ${last})
        set(name "Windows.${target}")
        if(arg_SHARDS GREATER 1)
            string(APPEND name ".${shard}")
        endif()
        add_test(NAME "${name}" COMMAND ${target} --gtest_brief=1 "--gtest_filter=${arg_FILTER}")
        set_tests_properties("${name}" PROPERTIES
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${arg_SHARDS};GTEST_SHARD_INDEX=${shard}"
            FIXTURES_REQUIRED wine
            TIMEOUT ${arg_TIMEOUT})
    endforeach()
endfunction()
