// tarnwick-cli doctor: why the list may stay empty or a command may not arrive, on this host.
#include "cli.h"
#include "doctor.h"
#include "subcommand.h"
#include "udp.h"

#include "net/announcement.h"
#include "json/json.h"
#include "net/host_tool.h"
#include "net/interfaces.h"
#include "registry/address_notes.h"
#include "registry/gateway_row.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace cli {

const char doctorUsage[] =
    "usage: tarnwick-cli doctor [--listen SECONDS] [--json]\n"
    "\n"
    "Checks this host for what keeps gateways out of the list or commands from\n"
    "reaching them, and says what it found, one line each (ok:, note:, problem:):\n"
    "  - whether UDP port 8015 can be bound, and if not which process holds it;\n"
    "  - whether the host firewall lets UDP 8015 in on each interface: ufw's or\n"
    "    firewalld's own answer where one is active, else the nftables rule set\n"
    "    judged by what it does (nft -j list ruleset) and iptables-legacy; each\n"
    "    problem ends with the command that mends it, an unsure case says \"cannot\n"
    "    tell\";\n"
    "  - the IPv4 interfaces that are up, with their broadcast addresses;\n"
    "  - which device a plain broadcast leaves by (ip route get 255.255.255.255),\n"
    "    and a VPN or tunnel that holds the default route;\n"
    "  - reverse-path filtering;\n"
    "then listens on port 8015 and lists the gateways heard, per interface, with\n"
    "their senders; notes each interface address that two or more live gateways\n"
    "heard on one local interface announce, and each gateway whose announced\n"
    "addresses lie in no subnet of this host's interfaces (broadcast commands still\n"
    "reach it; direct connections will not). It sends nothing. The tools it asks\n"
    "run from /usr/sbin, /sbin, /usr/bin and /bin only, without a shell, for at\n"
    "most 5 s each; text from outside is shown with escapes, as 'listen' shows it.\n"
    "\n"
    "  --listen SECONDS  how long to listen (default 3; 0 does not listen)\n"
    "  --json            one JSON object instead of the lines\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status: 0 nothing wrong and at least one gateway heard, 1 a problem found\n"
    "or no gateway heard, 2 bad call.\n";

namespace {

using doctor::Finding;
using doctor::Level;

// One gateway as heard on one interface; the interface and the gateway key are the map keys that
// lead here. The name is that of the latest announcement, and the set keeps a repeated sender
// once.
struct Heard {
    std::string name;
    std::set<std::string> senders;
    int announcements = 0;
};

// Runs the checks one after another for a single report. The checks append to m_findings and the
// listening part fills the maps; nothing is printed until Report, which also derives the exit
// status. The object keeps its results, so a second run needs a new one.
class Doctor {
public:
    explicit Doctor(const DoctorOptions& options) : m_options(options) {}

    // The order matters: CheckInterfaces fills m_interfaces, which the route and reverse-path
    // checks and the report read, and Listen gathers the addresses that NoteAddresses judges.
    // Findings are printed in the order in which they were added.
    int Run() {
        CheckPort();
        CheckFirewall();
        CheckInterfaces();
        CheckBroadcastRoute();
        CheckReversePath();
        Listen();
        NoteAddresses();
        return Report();
    }

private:
    void Add(const std::string& topic, Level level, const std::string& text) {
        m_findings.push_back(Finding{topic, level, text});
    }

    // The processes whose descriptors hold a UDP socket on the port, as "PID (NAME)".
    static std::vector<std::string> Holders(int port) {
        // The search takes two steps: /proc/net/udp gives the inode numbers of the sockets on the
        // port, and the descriptor links under /proc/PID/fd, which read "socket:[INODE]", show
        // which processes hold them.
        std::set<std::string> inodes;
        std::ifstream table("/proc/net/udp");
        std::string line;
        // The first line of the table holds the column headings.
        std::getline(table, line);
        char hexPort[8];
        // The table writes ports as four upper-case hexadecimal digits after a colon, so 8015
        // becomes ":1F4F".
        std::snprintf(hexPort, sizeof hexPort, ":%04X", port);
        while (std::getline(table, line)) {
            std::istringstream in(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            // Compares the last five characters of the local address, as in "00000000:1F4F", so
            // the port matches whatever address the socket is bound to.
            if (local.size() > 5 && local.compare(local.size() - 5, 5, hexPort) == 0)
                inodes.insert("socket:[" + inode + "]");
        }
        std::vector<std::string> holders;
        // The unique_ptr closes the directory on every way out of the function. Without a matching
        // inode there is no need to go through the processes.
        std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
        if (!proc || inodes.empty()) return holders;
        while (const dirent* entry = readdir(proc.get())) {
            const std::string pid = entry->d_name;
            // Process directories are the entries of /proc whose names are digits throughout.
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string fdDir = "/proc/" + pid + "/fd";
            std::unique_ptr<DIR, int (*)(DIR*)> fds(opendir(fdDir.c_str()), closedir);
            // The descriptors of another user's process usually cannot be listed. Such a process
            // is passed over, which is why CheckPort can find the port taken and yet have no
            // holder to name.
            if (!fds) continue;
            while (const dirent* fd = readdir(fds.get())) {
                char target[64] = {};
                const std::string link = fdDir + "/" + fd->d_name;
                // readlink does not end its result with a NUL; the zeroed buffer and the byte held
                // back do. The entries "." and ".." are no links, so they fail here and are
                // skipped.
                if (readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
                if (!inodes.count(target)) continue;
                std::string name;
                std::ifstream("/proc/" + pid + "/comm") >> name;
                holders.push_back(pid + " (" + name + ")");
                // One match is enough, so a process with several sockets on the port is listed
                // once.
                break;
            }
        }
        return holders;
    }

    void CheckPort() {
        const std::string problem = netif::BindProblem(LISTEN_PORT);
        // Looked up even when the port can be bound, because a port bound with address reuse may
        // have other holders, which earns a note.
        const std::vector<std::string> holders = Holders(LISTEN_PORT);
        std::string who;
        for (const std::string& h : holders) who += (who.empty() ? "" : ", ") + h;
        if (problem.empty()) {
            Add("port", Level::Ok, "UDP port 8015 can be bound (with address reuse, as the window binds it)");
            if (!holders.empty())
                Add("port", Level::Note,
                    "port 8015 is shared with process " + who +
                        ": an announcement sent to one address reaches only one of the "
                        "programs, a broadcast reaches them all");
            return;
        }
        // Of the three levels, Problem is the one that makes the exit status 1 by itself; sharing
        // the port above is just a note.
        Add("port", Level::Problem,
            problem + (holders.empty()
                           ? "; the holder is not among the processes this user can see"
                           : "; held without address reuse by process " + who) +
                ": the window cannot start while it runs");
    }

    // The doctor:: prefix picks the free function; without it the method would find its own name
    // first. The function receives the findings list and adds to it directly.
    void CheckFirewall() { doctor::CheckFirewall(netif::UpInterfaces(), &m_findings); }

    void CheckInterfaces() {
        // Kept in the member because the later checks, the subnet list and the JSON report all
        // refer to these interfaces.
        m_interfaces = netif::BroadcastInterfaces();
        for (const netif::Interface& i : m_interfaces)
            Add("interfaces", Level::Ok,
                "interface " + i.name + " is up: " + i.address + ", broadcast " + i.broadcast);
        // Goes through every interface that is up to find those the list above leaves out.
        // Loopback is skipped, since having no broadcast address is normal there.
        for (const netif::Interface& i : netif::UpInterfaces())
            if (!i.loopback && i.broadcast.empty())
                Add("interfaces", Level::Note,
                    "interface " + i.name + " is up (" + i.address +
                        ") without a broadcast address: no gateway is reached through it");
        if (m_interfaces.empty())
            Add("interfaces", Level::Note,
                "no interface is up with an IPv4 broadcast address: only gateways on this host "
                "can be heard");
    }

    // A tunnel or VPN: a link of no Ethernet kind (tun, WireGuard, IP-in-IP, GRE, PPP), or a
    // TAP device. Asked of the socket layer: /sys shows the interfaces of the namespace it
    // was mounted in, not necessarily ours.
    static bool Tunnel(const std::string& name) {
        // The socket sends nothing; it is just a handle for the interface requests. If it cannot
        // be opened, the answer is "no tunnel".
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        ifreq request{};
        std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name.c_str());
        bool tunnel = false;
        // Three independent tests follow, and one hit is enough. They share one ifreq whose result
        // fields overlap in a union, so each answer must be read before the next request
        // overwrites it; the name lies outside the union and stays valid.
        if (ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_POINTOPOINT))
            tunnel = true;
        if (ioctl(fd, SIOCGIFHWADDR, &request) == 0 && request.ifr_hwaddr.sa_family != ARPHRD_ETHER &&
            request.ifr_hwaddr.sa_family != ARPHRD_LOOPBACK)
            tunnel = true;
        // A TAP device looks like Ethernet to the two tests above, so the driver's name has to
        // give it away.
        ethtool_drvinfo info{};
        info.cmd = ETHTOOL_GDRVINFO;
        // Set only now: ifr_data shares its storage with the flags and the hardware address, so
        // the earlier requests would have overwritten it.
        request.ifr_data = reinterpret_cast<char*>(&info);
        if (ioctl(fd, SIOCETHTOOL, &request) == 0 &&
            (std::strcmp(info.driver, "tun") == 0 || std::strcmp(info.driver, "wireguard") == 0))
            tunnel = true;
        close(fd);
        return tunnel;
    }

    static std::string DefaultRouteInterface() {
        std::ifstream routes("/proc/net/route");
        std::string line;
        // Skips the line of column headings.
        std::getline(routes, line);
        while (std::getline(routes, line)) {
            std::istringstream in(line);
            std::string name, destination, gateway, flags, refs, use, metric, mask;
            in >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask;
            if (destination == "00000000" && mask == "00000000") return name;
        }
        return std::string();
    }

    // The device that the routing table names for a plain broadcast, as `ip route get` does.
    static std::string BroadcastDevice() {
        const hosttool::Result r = hosttool::Run("ip", {"-j", "route", "get", "255.255.255.255"});
        // An empty result covers a tool that did not run, failed or wrote something unreadable;
        // CheckBroadcastRoute then falls back on the source address.
        if (r.outcome != hosttool::Outcome::Exited || r.status != 0) return std::string();
        wxJSONValue routes;
        if (wxJSONReader(wxJSONREADER_STRICT).Parse(r.output, &routes) > 0) return std::string();
        return std::string(routes.At(0).Get("dev").AsStringRef());
    }

    void CheckBroadcastRoute() {
        // Connecting a datagram socket picks the route without sending anything.
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // Without SO_BROADCAST, Linux refuses to connect a datagram socket to the broadcast
        // address, and the check would report a missing route that is not missing.
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(CONFIG_PORT);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        std::string leaves;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            sockaddr_in local{};
            socklen_t size = sizeof local;
            // After connect, the socket's local address is the source address that the kernel
            // chose for this route.
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
            const std::string from = netif::HostText(local);
            // The tool's answer comes first because it names the device itself. The loop below is
            // the fallback: it looks for the interface that owns the source address, and it
            // changes nothing once a name is known.
            leaves = BroadcastDevice();
            for (const netif::Interface& i : netif::UpInterfaces())
                if (leaves.empty() && i.address == from) leaves = i.name;
            if (leaves.empty())
                leaves = "an interface that cannot be named (source address " + from + ")";
        } else {
            Add("route", Level::Note,
                std::string("a plain broadcast to 255.255.255.255 cannot leave this host: ") +
                    std::strerror(errno) + "; the toolkit sends out of each interface instead");
        }
        close(fd);
        // Still empty only when connect failed, which has its own note above.
        if (!leaves.empty()) {
            // Gathers the broadcast interfaces that a plain broadcast misses. With eth0 and eth1
            // up and eth0 chosen, others is "eth1" and the finding is a note; with eth0 alone it
            // is empty and the finding is ok.
            std::string others;
            for (const netif::Interface& i : m_interfaces)
                if (i.name != leaves) others += (others.empty() ? "" : ", ") + i.name;
            Add("route", others.empty() ? Level::Ok : Level::Note,
                "a plain broadcast to 255.255.255.255 leaves by " + leaves + " only" +
                    (others.empty() ? std::string()
                                    : "; gateways on " + others +
                                          " miss it (the toolkit and tarnwick-cli send out of "
                                          "each interface; other tools may not)"));
        }
        // The default route is judged separately, and also when the broadcast could not leave: it
        // may be on a tunnel or be absent.
        const std::string route = DefaultRouteInterface();
        if (route.empty())
            Add("route", Level::Note, "no default route");
        else if (Tunnel(route))
            Add("route", Level::Note,
                "a VPN or tunnel (" + route + ") holds the default route: a plain broadcast goes "
                "into it, not onto a LAN");
        else
            Add("route", Level::Ok, "the default route is on " + route);
    }

    static int ReadNumber(const std::string& path) {
        std::ifstream in(path);
        // Stays -1 when the file cannot be opened, which sets that case apart from a real setting
        // of 0.
        int value = -1;
        in >> value;
        return value;
    }

    void CheckReversePath() {
        const int all = ReadNumber("/proc/sys/net/ipv4/conf/all/rp_filter");
        for (const netif::Interface& i : m_interfaces) {
            // A name of "." or ".." would read another file.
            if (i.name.find('/') != std::string::npos || i.name == "." || i.name == "..") continue;
            const int own = ReadNumber("/proc/sys/net/ipv4/conf/" + i.name + "/rp_filter");
            // The kernel applies the larger of the "all" value and the interface's own: 0 is off,
            // 1 strict, 2 loose. With all = 2 and own = 1 the result is 2, so filtering is loose
            // although the interface asks for strict. If neither file could be read, the result is
            // -1 and no finding is added.
            const int effective = std::max(all, own);
            if (effective == 1)
                Add("rp_filter", Level::Note,
                    "strict reverse-path filtering on " + i.name +
                        ": announcements from a gateway whose address is not routed by " +
                        i.name + " (a gateway set to a wrong subnet) are dropped unseen");
            else if (effective >= 0)
                Add("rp_filter", Level::Ok,
                    std::string("reverse-path filtering on ") + i.name + " is " +
                        (effective == 0 ? "off" : "loose"));
        }
    }

    void Listen() {
        // Without listening no gateway can be counted, so Report then returns 1 even if no problem
        // was found.
        if (m_options.listenMs <= 0) return;
        std::string error;
        // A failed bind becomes a finding and not an early exit, so the results of the other
        // checks are still reported.
        const int fd = udp::BindAny(LISTEN_PORT, 0, &error);
        if (fd < 0) {
            Add("listen", Level::Problem, "cannot listen: " + error);
            return;
        }
        // The datagrams are sorted by the interface they came in on, and this asks the system to
        // supply it.
        netif::EnableArrivalInfo(fd);
        // A stop signal then ends the loop below early, and what was heard up to that moment is
        // still reported.
        CatchStopSignals();
        const std::int64_t deadline = MonotonicMs() + m_options.listenMs;
        // The time left is worked out anew on each pass, so a steady stream of datagrams cannot
        // stretch the listening beyond the deadline.
        for (std::int64_t left; (left = deadline - MonotonicMs()) > 0 && !StopRequested();) {
            if (!udp::WaitReadable(fd, static_cast<int>(left))) continue;
            const netif::Datagram got = netif::ReadDatagram(fd);
            if (!got.received) continue;
            const std::string on = got.interfaceName.empty() ? "an unknown interface" : got.interfaceName;
            wxJSONValue record;
            if (!announcement::Parse(announcement::IntakeText(got.bytes.data(), got.bytes.size()),
                                     &record)) {
                // Counted per interface and then dropped: a malformed datagram has no gateway key
                // to file it under, and it does not count as a gateway heard.
                ++m_malformed[on];
                continue;
            }
            // The time comes from MonotonicMs, the same clock that NoteAddresses passes when it
            // asks for duplicates; the two must not be mixed with wall-clock time.
            m_addresses.Heard(record, ArrivalOf(got), MonotonicMs());
            const registry::RowTexts row = registry::RowTextsOf(record);
            // Creates the entry at the first announcement. A gateway heard on two interfaces gets
            // an entry under each.
            Heard& heard = m_heard[on][row.key];
            heard.name = row.columns[0];
            heard.senders.insert(netif::HostText(got.sender));
            ++heard.announcements;
        }
        close(fd);
    }

    static registry::Arrival ArrivalOf(const netif::Datagram& got) {
        registry::Arrival arrival;
        arrival.sender = got.sender;
        arrival.interfaceIndex = got.interfaceIndex;
        arrival.interfaceName = got.interfaceName;
        return arrival;
    }

    // Duplicate addresses per interface, and gateways that only a broadcast reaches.
    void NoteAddresses() {
        for (const std::string& text : m_addresses.Duplicates(MonotonicMs())) Add("addresses", Level::Note, text);
        for (const std::string& text : m_addresses.OutsideSubnets(netif::UpInterfaces()))
            Add("addresses", Level::Note, text);
    }

    int GatewaysHeard() const {
        int n = 0;
        // Counts entries per interface, so one gateway heard on both eth0 and eth1 adds 2 to the
        // total.
        for (const auto& [on, gateways] : m_heard) n += static_cast<int>(gateways.size());
        return n;
    }

    static std::string Joined(const std::set<std::string>& items) {
        std::string text;
        for (const std::string& i : items) text += (text.empty() ? "" : ", ") + i;
        return text;
    }

    int Report() {
        const int heard = GatewaysHeard();
        int problems = 0;
        // The comparison adds 1 for a problem and 0 for any other level.
        for (const Finding& f : m_findings) problems += f.level == Level::Problem;
        const bool listened = m_options.listenMs > 0;
        const double seconds = static_cast<double>(m_options.listenMs) / 1000;
        // Success needs both halves: a host without problems where no gateway was heard still
        // gives 1. Notes have no influence.
        const int status = problems == 0 && heard > 0 ? 0 : 1;
        std::string out;
        if (m_options.json) {
            out = JsonReport(heard, problems, status);
        } else {
            // Indexed by the numeric value of Level, so the order here must follow the order of
            // the enum; JsonReport has a table of its own that needs the same care.
            static const char* const levels[] = {"ok", "note", "problem"};
            // Names, rules and tool output come from outside: each line is escaped whole.
            for (const Finding& f : m_findings)
                out += std::string(levels[static_cast<int>(f.level)]) + ": " + Visible(f.text) + "\n";
            for (const auto& [on, gateways] : m_heard)
                for (const auto& [key, g] : gateways)
                    out += "heard: on " + Visible(on) + ": " + Visible(key) + " (" + Visible(g.name) +
                           ") from " + Joined(g.senders) + ", " + std::to_string(g.announcements) +
                           (g.announcements == 1 ? " announcement\n" : " announcements\n");
            for (const auto& [on, count] : m_malformed)
                out += "note: on " + Visible(on) + ": " + std::to_string(count) +
                       " malformed datagrams on port 8015\n";
            // Advice on silence makes sense only after listening; with --listen 0 the summary says
            // "not listened" instead.
            if (listened && heard == 0) out += "note: " + Visible(NothingHeard(seconds)) + "\n";
            char summary[160];
            // The temporary string behind c_str() lives until the end of this full expression, so
            // snprintf has copied the text before it goes away.
            std::snprintf(summary, sizeof summary, "%d problem%s found; %d gateway%s heard%s\n",
                          problems, problems == 1 ? "" : "s", heard, heard == 1 ? "" : "s",
                          listened ? (" in " + Seconds(seconds)).c_str() : " (not listened)");
            out += summary;
        }
        // A failed write overrides the status of the checks, since the caller has not received the
        // report that the status sums up.
        if (!WriteOutput(out)) {
            std::fprintf(stderr, "tarnwick-cli doctor: cannot write standard output\n");
            return EXIT_OUTPUT;
        }
        return status;
    }

    // "eth1 (10.2.0.0/24)" for each interface that can broadcast.
    std::string Subnets() const {
        std::string text;
        ifaddrs* all = nullptr;
        // If the address list cannot be had, the interfaces are still named, just without their
        // subnets.
        if (getifaddrs(&all) != 0) all = nullptr;
        for (const netif::Interface& i : m_interfaces) {
            std::string subnet;
            for (const ifaddrs* a = all; a && subnet.empty(); a = a->ifa_next) {
                // An entry may carry no address at all, or one of another family, so both are
                // checked before the casts below. The inner loop ends at the first IPv4 entry of
                // the interface.
                if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_netmask ||
                    i.name != a->ifa_name)
                    continue;
                const auto* address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
                const auto* mask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask);
                sockaddr_in network = *address;
                network.sin_addr.s_addr &= mask->sin_addr.s_addr;
                const int bits = __builtin_popcount(mask->sin_addr.s_addr);
                subnet = netif::HostText(network) + "/" + std::to_string(bits);
            }
            text += (text.empty() ? "" : ", ") + i.name + (subnet.empty() ? "" : " (" + subnet + ")");
        }
        // The entries form one list that is released as a whole, so no pointer into it may outlive
        // this call; the text built above holds copies.
        if (all) freeifaddrs(all);
        return text;
    }

    std::string NothingHeard(double seconds) const {
        const std::string on = m_interfaces.empty() ? "loopback only" : Subnets() + " and loopback";
        return "no gateway heard: listened on UDP port 8015 for " + Seconds(seconds) + " on " + on +
               "; a gateway announces itself every few seconds: listen longer with "
               "'tarnwick-cli doctor --listen 10', and check that the gateways are powered and "
               "on one of these subnets";
    }

    static std::string Seconds(double seconds) {
        char text[32];
        // %g leaves out needless decimals: 3 gives "3 s" and 2.5 gives "2.5 s".
        std::snprintf(text, sizeof text, "%g s", seconds);
        return text;
    }

    std::string JsonReport(int heard, int problems, int status) const {
        static const char* const levels[] = {"ok", "note", "problem"};
        // The lists are created as arrays from the start, so a run that found no interface or
        // gateway still gives an empty array under that name.
        wxJSONValue report = wxJSONValue::Object();
        wxJSONValue findings = wxJSONValue::Array();
        for (const Finding& f : m_findings) {
            // Indexing with the current size appends an element. The reference is filled before
            // the next append, and it should not be kept beyond that.
            wxJSONValue& item = findings[findings.Size()];
            item["topic"] = f.topic;
            item["level"] = levels[static_cast<int>(f.level)];
            item["text"] = f.text;
        }
        wxJSONValue interfaces = wxJSONValue::Array();
        for (const netif::Interface& i : m_interfaces) {
            wxJSONValue& item = interfaces[interfaces.Size()];
            item["name"] = i.name;
            item["address"] = i.address;
            item["broadcast"] = i.broadcast;
        }
        wxJSONValue gateways = wxJSONValue::Array();
        // The two map levels are flattened: each pair of interface and gateway becomes one item,
        // so a gateway key can occur more than once in the array.
        for (const auto& [on, heardOn] : m_heard)
            for (const auto& [key, g] : heardOn) {
                wxJSONValue& item = gateways[gateways.Size()];
                item["interface"] = on;
                item["gwkey"] = key;
                item["gwname"] = g.name;
                wxJSONValue senders = wxJSONValue::Array();
                for (const std::string& s : g.senders) senders[senders.Size()] = s;
                item["senders"] = senders;
                item["announcements"] = g.announcements;
            }
        report["findings"] = findings;
        report["interfaces"] = interfaces;
        report["gateways"] = gateways;
        report["problems"] = problems;
        report["heard"] = heard;
        // The same value that Report returns as the exit status once the output has been written.
        report["status"] = status;
        std::string text;
        wxJSONWriter(wxJSONWRITER_NONE).Write(report, text);
        return text + "\n";
    }

    DoctorOptions m_options;
    std::vector<Finding> m_findings;
    // Filled by CheckInterfaces and empty before it; an empty list afterwards means that no
    // interface can broadcast.
    std::vector<netif::Interface> m_interfaces;
    // Interface name first, then gateway key. Both maps are sorted, so the report lists the
    // gateways in the same order whatever order they were heard in.
    std::map<std::string, std::map<std::string, Heard>> m_heard;
    // Malformed datagrams by interface name, under the same names as m_heard.
    std::map<std::string, int> m_malformed;
    registry::AddressNotes m_addresses;
};

}  // namespace

int RunDoctor(const DoctorOptions& options) { return Doctor(options).Run(); }

}  // namespace cli
