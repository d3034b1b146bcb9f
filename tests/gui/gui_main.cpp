// The window tests' entry point: the toolkit started as the program starts it, but with a
// test application that leaves opening windows to each test.
#include "harness.h"

#include <wx/init.h>

#include <cstdio>
#include <cstring>
#include <string>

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

// The program switches the toolkit's assertions off; here one fails the running test, as in
// the toolkit's own test harness, so that a misused control or sizer cannot pass unseen.
void FailTheTest(const wxString& file, int line, const wxString& func, const wxString& cond,
                 const wxString& msg) {
    const std::string where = file.utf8_string();
    ADD_FAILURE_AT(where.c_str(), line) << "wxWidgets assertion \"" << cond.utf8_string()
                                        << "\" failed in " << func.utf8_string() << "(): "
                                        << msg.utf8_string();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!InPrivateNetwork()) {
        std::fputs("window tests run only in a private network namespace: "
                   "use scripts/isolated.sh --x11\n", stderr);
        return 2;
    }
    wxSetAssertHandler(FailTheTest);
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
