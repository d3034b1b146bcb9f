// The test program's own promises, on which every window test relies.
#include "harness.h"

#include <gtest/gtest-spi.h>
#include <wx/gbsizer.h>

// Provokes a misuse on purpose and expects it as a nonfatal failure of the running test, so that a
// toolkit assertion or a wrong field name cannot slip through a window test.
TEST(TestProgram, AToolkitAssertionFailsTheRunningTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            wxGridBagSizer sizer;
            sizer.RemoveGrowableCol(0);
        },
        "already not growable");
}

TEST(TestProgram, AnEditOfAFieldThatCannotBeEditedFailsTheTest) {
    EXPECT_EQ(EditId({1, "netmask", ""}), 4246 + 6 + 3);
    EXPECT_NONFATAL_FAILURE(EditId({0, "dhcp", "true"}), "'dhcp' is no editable field");
    EXPECT_NONFATAL_FAILURE(EditId({0, "ip4", "10.0.0.1"}), "'ip4' is no editable field");
}
