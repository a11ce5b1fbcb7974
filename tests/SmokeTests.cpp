/*
 * Checks that the processor constructs and reports its name.
 */
#include "processor/VornProcessor.h"
#include <gtest/gtest.h>

TEST (Smoke, Constructs)
{
    VornProcessor p;
    EXPECT_EQ (p.getName(), "Vorn");
}
