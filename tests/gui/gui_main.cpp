// The window tests' entry point: the toolkit started as the program starts it, but with a
// test application that leaves opening windows to each test.
#include "harness.h"

#include <wx/init.h>

#include <cstdio>
#include <cstring>

wxIMPLEMENT_APP_NO_MAIN(TestApp);

namespace {

// The tests broadcast to 255.255.255.255: allowed only where loopback is the sole interface.
bool InPrivateNetwork() {
    std::FILE* devices = std::fopen("/proc/self/net/dev", "r");
    if (!devices) return false;
    char line[512];
    bool onlyLoopback = true;
    for (int n = 0; std::fgets(line, sizeof line, devices); ++n) {
        const char* name = line + std::strspn(line, " ");
        if (n >= 2 && std::strncmp(name, "lo:", 3) != 0) onlyLoopback = false;
    }
    std::fclose(devices);
    return onlyLoopback;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!InPrivateNetwork()) {
        std::fputs("window tests run only in a private network namespace: "
                   "use tests/gui/run-isolated.sh\n", stderr);
        return 2;
    }
    wxSetAssertHandler(NULL);
    wxLog::SetLogLevel(wxLOG_Info);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fputs("the toolkit did not start (is there a display?)\n", stderr);
        return 2;
    }
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
