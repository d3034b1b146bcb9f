/*
 * Sends one file or standard input as a single UDP datagram, going through destination, input,
 * size, interfaces and socket in that order, so that nothing is sent unless all of them succeed.
 * The first step that fails prints its message and decides the exit status. Options arrive already
 * parsed, and the destination is relied on to be valid.
 */
#include "cli.h"
#include "subcommand.h"
#include "udp.h"

#include "net/announcement.h"
#include "net/interfaces.h"
#include "net/send_policy.h"

#include <unistd.h>

#include <cstdio>

namespace cli {

// The port and the size limits are written out here, while the code takes them from LISTEN_PORT
// and DATAGRAM_MAX; a change to either must be repeated in this text.
const char announceUsage[] =
    "usage: tarnwick-cli announce [--to HOST[:PORT]] [--interface NAME]... [FILE]\n"
    "\n"
    "Sends FILE (or standard input) as one announcement datagram, the way a gateway\n"
    "announces itself, to 127.0.0.1:8015 unless told otherwise. It reads at most\n"
    "1501 bytes and refuses an input over 1500 bytes, which no gateway may\n"
    "announce.\n"
    "\n"
    "  --to HOST[:PORT]  where the datagram goes (default 127.0.0.1:8015); a\n"
    "                    broadcast address is allowed\n"
    "  --interface NAME  send out of this interface (repeatable; each once), as a\n"
    "                    gateway on that LAN would; by default as the routing table\n"
    "                    says\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status: 0 sent, 1 the input is over 1500 bytes, 2 bad call or unreadable\n"
    "input, 3 the send failed.\n";

namespace {

// Hands the status back so that a caller can report and return in one statement.
int Fail(const std::string& message, int status) {
    std::fprintf(stderr, "tarnwick-cli announce: %s\n", message.c_str());
    return status;
}

}  // namespace

int RunAnnounce(const AnnounceOptions& options) {
    sockaddr_in to{};
    Destination(options.to, LISTEN_PORT, &to);  // checked by the parser
    std::string bytes, error;
    if (!ReadDatagram(options.path, &bytes, &error)) return Fail(error, EXIT_USAGE);
    // Exactly DATAGRAM_MAX bytes still pass. Reading a single byte beyond the limit is enough to
    // tell that an input is too long.
    if (bytes.size() > DATAGRAM_MAX)
        return Fail("the input is more than " + std::to_string(DATAGRAM_MAX) +
                        " bytes, more than one announcement may carry; nothing was sent",
                    EXIT_REJECTED);
    sendpolicy::Choice choice;
    if (!sendpolicy::ForNames(options.interfaces, false, &choice, &error))
        return Fail(error, EXIT_USAGE);
    const int fd = udp::OpenBroadcast(&error);
    if (fd < 0) return Fail(error, EXIT_NETWORK);
    const sendpolicy::Outcome sent = sendpolicy::Send(fd, to, bytes, choice.via, "the announcement");
    // Closed before the outcome is looked at, so both returns below leave no descriptor open.
    close(fd);
    // With several interfaces a send can succeed in part: the line naming those that worked is
    // printed first, then the failure, and the status is EXIT_NETWORK.
    if (sent.AnySent())
        std::fprintf(stderr, "sent %zu bytes to %s:%d%s\n", bytes.size(), netif::HostText(to).c_str(),
                     ntohs(to.sin_port), sent.SentOn().c_str());
    if (!sent.AllSent()) return Fail(sent.failure, EXIT_NETWORK);
    return 0;
}

}  // namespace cli
