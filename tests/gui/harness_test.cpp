// The test program's own promises, on which every window test relies.
#include "harness.h"

#include <gtest/gtest-spi.h>
#include <wx/gbsizer.h>

TEST(TestProgram, AToolkitAssertionFailsTheRunningTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            wxGridBagSizer sizer;
            sizer.RemoveGrowableCol(0);
        },
        "already not growable");
}
