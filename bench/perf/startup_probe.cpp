// Start-up, told by the X server itself: from starting a program to its top-level window
// mapped (MapNotify) and to its first drawing of the whole window (the DAMAGE extension's
// first report after the map that covers the window). Nothing is polled: the probe sleeps on the X connection. Programs
// are started in turns, round after round, so that a change of the machine's load falls on
// each alike.
//
//   startup_probe ROUNDS PROGRAM [ARGS...] [-- PROGRAM [ARGS...]]...
//
// Prints each program's medians; the first program is the one measured, each later one a
// reference, given as a ratio. Needs an X server ($DISPLAY); bench/run.sh provides one.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Times {
    std::vector<double> mapped, drawn;
};

struct Probe {
    Display* display = nullptr;
    int damageEvent = 0;
};

bool refused = false;  // the X server refused the last request

int NoteRefusal(Display*, XErrorEvent*) {
    refused = true;
    return 0;
}

pid_t Spawn(const std::vector<char*>& command) {
    const pid_t child = fork();
    if (child == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execvp(command[0], command.data());
        _exit(127);
    }
    return child;
}

// Waits on the X connection for the next event, at most until `deadline`.
bool NextEvent(Display* display, XEvent* event, double deadline) {
    while (!XPending(display)) {
        const double left = deadline - NowMs();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left) + 1);
    }
    XNextEvent(display, event);
    return true;
}

// One start: the milliseconds to the map and to the first drawing, or false when the
// program ended or showed nothing within 10 s.
bool Once(Probe& probe, const std::vector<char*>& command, double* mapped, double* drawn) {
    Display* d = probe.display;
    XSync(d, True);
    const double start = NowMs();
    const pid_t child = Spawn(command);
    std::map<Window, Damage> damages;
    Window shown = 0;
    XEvent event;
    bool done = false;
    while (!done && NextEvent(d, &event, start + 10000)) {
        if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
            // Watched from its creation, so that no drawing after the map can come first.
            // An input-only window cannot be watched (BadMatch) and shows nothing anyway.
            refused = false;
            const Damage damage = XDamageCreate(d, event.xcreatewindow.window, XDamageReportRawRectangles);
            XSync(d, False);
            if (!refused) damages[event.xcreatewindow.window] = damage;
        } else if (event.type == MapNotify && !shown && damages.count(event.xmap.window)) {
            shown = event.xmap.window;
            *mapped = NowMs() - start;
        } else if (event.type == probe.damageEvent + XDamageNotify && shown &&
                   reinterpret_cast<XDamageNotifyEvent*>(&event)->drawable == shown) {
            // GTK draws a window whole, through a buffer of its size; a smaller drawing
            // before that (the divider's sash) is not yet the window.
            const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
            if (damage->area.width < damage->geometry.width || damage->area.height < damage->geometry.height)
                continue;
            *drawn = NowMs() - start;
            done = true;
        }
    }
    for (const auto& [window, damage] : damages) XDamageDestroy(d, damage);
    XSync(d, True);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return done;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::vector<std::vector<char*>> Commands(int argc, char** argv) {
    std::vector<std::vector<char*>> commands(1);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
            continue;
        }
        commands.back().push_back(argv[i]);
    }
    for (auto& c : commands) c.push_back(nullptr);
    return commands;
}

std::string Name(const std::vector<char*>& command) {
    std::string name = command[0];
    for (std::size_t i = 1; command[i]; ++i) name += std::string(" ") + command[i];
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_probe ROUNDS PROGRAM [ARGS...] [-- PROGRAM [ARGS...]]...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::vector<std::vector<char*>> commands = Commands(argc, argv);
    Probe probe;
    probe.display = XOpenDisplay(nullptr);
    int damageError = 0;
    if (!probe.display || !XDamageQueryExtension(probe.display, &probe.damageEvent, &damageError)) {
        std::fprintf(stderr, "startup_probe: no X display with the DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(NoteRefusal);
    XSelectInput(probe.display, DefaultRootWindow(probe.display), SubstructureNotifyMask);
    std::vector<Times> times(commands.size());
    std::vector<int> failed(commands.size());
    for (int r = 0; r < rounds; ++r)
        for (std::size_t c = 0; c < commands.size(); ++c) {
            double mapped = 0, drawn = 0;
            if (Once(probe, commands[c], &mapped, &drawn)) {
                times[c].mapped.push_back(mapped);
                times[c].drawn.push_back(drawn);
            } else {
                ++failed[c];
            }
            usleep(150000);
        }
    for (std::size_t c = 0; c < commands.size(); ++c) {
        const double mapped = Median(times[c].mapped), drawn = Median(times[c].drawn);
        std::printf("start-up of %s: to MapNotify median %.1f ms, to first draw median %.1f ms (%zu rounds%s)",
                    Name(commands[c]).c_str(), mapped, drawn, times[c].drawn.size(),
                    failed[c] ? ", some showed nothing" : "");
        if (c > 0)
            std::printf(" | ratio of the first program: mapped %.3f, drawn %.3f", Median(times[0].mapped) / mapped,
                        Median(times[0].drawn) / drawn);
        std::printf("\n");
    }
    return 0;
}
