#pragma once

// What the processor this runs on offers, for choosing the engine's instruction-set path.
// Each answer includes the operating system's saving of the wider registers.
struct CpuFeatures
{
    static bool hasSse2() noexcept;   // every x86-64 processor
    static bool hasAvx2() noexcept;   // with FMA
    static bool hasAvx512() noexcept; // foundation and doubleword/quadword instructions, with FMA
};
