#include "confirm.h"

#include "cli.h"
#include "udp.h"

#include "net/announcement.h"
#include "registry/gateway_row.h"

#include <sys/socket.h>

namespace cli {
namespace {

// Receives datagrams until one is an accepted announcement of `key`; false at the deadline
// or on a stop signal.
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

watch::Status AwaitVerdict(int fd, watch::CommandWatch* watcher, std::uint64_t id,
                           std::int64_t timeoutMs, std::string* sender) {
    const std::string key = watcher->CommandOf(id)->key;
    const std::int64_t deadline = MonotonicMs() + timeoutMs;
    wxJSONValue record;
    // A gateway may announce once or twice more before its new settings take: the watch
    // follows each announcement until one shows them all.
    while (!watcher->Find(id)->done && NextAnnouncement(fd, key, deadline, &record, sender)) {
        watcher->Heard(key, record, watch::Now::Real());
        watcher->Tick(watch::Now::Real());
    }
    return watcher->Conclude(id, watch::Now::Real());
}

}  // namespace cli
