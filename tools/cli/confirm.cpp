#include "confirm.h"

#include "cli.h"
#include "udp.h"

#include "net/announcement.h"
#include "registry/gateway_row.h"

#include <sys/socket.h>

#include <cstdio>

namespace cli {
namespace {

// Receives datagrams until one is an accepted announcement of `key`; false at the deadline.
bool NextAnnouncement(int fd, const std::string& key, std::int64_t deadline,
                      wxJSONValue* record, std::string* from) {
    static char buffer[INTAKE_READ_SIZE];
    for (;;) {
        const std::int64_t left = deadline - MonotonicMs();
        if (left <= 0 || StopRequested()) return false;
        if (!udp::WaitReadable(fd, static_cast<int>(left))) continue;
        sockaddr_in sender{};
        socklen_t size = sizeof sender;
        const ssize_t n = recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&sender), &size);
        if (n < 0) continue;
        wxJSONValue candidate;
        if (!announcement::Parse(
                announcement::IntakeText(buffer, static_cast<std::size_t>(n)), &candidate))
            continue;
        if (registry::RowTextsOf(candidate).key != key) continue;
        *record = std::move(candidate);
        *from = udp::HostText(sender);
        return true;
    }
}

}  // namespace

void DropQueued(int fd) {
    char byte;
    while (recv(fd, &byte, 1, MSG_DONTWAIT) >= 0) {
    }
}

int AwaitConfirmation(int fd, const std::string& key, const std::vector<SentField>& fields,
                      std::int64_t timeoutMs) {
    const std::int64_t start = MonotonicMs();
    const double seconds = static_cast<double>(timeoutMs) / 1000;
    // A gateway may announce once or twice more before its new settings take: the first
    // announcement that shows them all decides, else the last one seen in time.
    wxJSONValue record, last;
    std::string from;
    bool seen = false;
    confirmation::Check check;
    check.differing = fields.size();
    while (!check.Confirmed() && NextAnnouncement(fd, key, start + timeoutMs, &record, &from)) {
        seen = true;
        check = confirmation::Compare(record, fields);
    }
    const std::vector<std::string>& announced = check.announced;
    const std::size_t differing = check.differing;
    if (!seen) {
        std::fprintf(stderr,
                     "tarnwick-cli command: not confirmed: no announcement of %s within %s s\n",
                     Visible(key).c_str(), NumberText(seconds).c_str());
        return EXIT_UNCONFIRMED;
    }
    std::string lines;
    for (std::size_t i = 0; i < fields.size(); ++i)
        lines += fields[i].name + "\t" + Visible(fields[i].value) + "\t" + Visible(announced[i]) + "\t" +
                 (announced[i] == fields[i].value ? "as sent" : "differs") + "\n";
    if (!WriteOutput(lines)) {
        std::fprintf(stderr, "tarnwick-cli command: cannot write standard output\n");
        return EXIT_OUTPUT;
    }
    if (differing == 0) {
        std::fprintf(stderr, "confirmed: %s (%s) announces every edited field as sent\n",
                     Visible(key).c_str(), from.c_str());
        return 0;
    }
    std::fprintf(stderr,
                 "tarnwick-cli command: not confirmed: after %s s %s (%s) still announces %zu "
                 "of %zu edited fields otherwise\n",
                 NumberText(seconds).c_str(), Visible(key).c_str(), from.c_str(), differing,
                 fields.size());
    return EXIT_UNCONFIRMED;
}

}  // namespace cli
