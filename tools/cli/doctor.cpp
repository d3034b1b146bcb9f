// tarnwick-cli doctor: why the list may stay empty or a command may not arrive, on this host.
#include "cli.h"
#include "subcommand.h"
#include "udp.h"

#include "net/announcement.h"
#include "net/firewall.h"
#include "net/interfaces.h"
#include "registry/gateway_row.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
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
    "  - host firewall rules that drop UDP 8015 in (nftables, iptables; ufw and\n"
    "    firewalld when they run);\n"
    "  - the IPv4 interfaces that are up, with their broadcast addresses;\n"
    "  - which interface a plain broadcast leaves by, and a VPN or tunnel that\n"
    "    holds the default route;\n"
    "  - reverse-path filtering;\n"
    "then listens on port 8015 and lists the gateways heard, per interface, with\n"
    "their senders. It sends nothing.\n"
    "\n"
    "  --listen SECONDS  how long to listen (default 3; 0 does not listen)\n"
    "  --json            one JSON object instead of the lines\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status: 0 nothing wrong and at least one gateway heard, 1 a problem found\n"
    "or no gateway heard, 2 bad call.\n";

namespace {

const char PROFILE[] = "tarnwick-toolkit";

enum class Level { Ok, Note, Problem };

struct Finding {
    std::string topic;
    Level level;
    std::string text;
};

struct Heard {
    std::string name;
    std::set<std::string> senders;
    int announcements = 0;
};

class Doctor {
public:
    explicit Doctor(const DoctorOptions& options) : m_options(options) {}

    int Run() {
        CheckPort();
        CheckFirewall();
        CheckInterfaces();
        CheckBroadcastRoute();
        CheckReversePath();
        Listen();
        return Report();
    }

private:
    void Add(const std::string& topic, Level level, const std::string& text) {
        m_findings.push_back(Finding{topic, level, text});
    }

    // Runs a fixed command line through the shell, with the system folders in the path;
    // its exit status (127: not installed), its output and error output in *output.
    static int Shell(const std::string& command, std::string* output) {
        const std::string line = "PATH=\"$PATH:/usr/sbin:/sbin\" " + command + " 2>&1";
        std::FILE* pipe = popen(line.c_str(), "r");
        if (!pipe) return 127;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output->append(buffer, n);
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
    }

    static std::string FirstLine(const std::string& text) {
        const std::string line = text.substr(0, text.find('\n'));
        return line.empty() ? "no output" : line;
    }

    // The processes whose descriptors hold a UDP socket on the port, as "PID (NAME)".
    static std::vector<std::string> Holders(int port) {
        std::set<std::string> inodes;
        std::ifstream table("/proc/net/udp");
        std::string line;
        std::getline(table, line);
        char hexPort[8];
        std::snprintf(hexPort, sizeof hexPort, ":%04X", port);
        while (std::getline(table, line)) {
            std::istringstream in(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            if (local.size() > 5 && local.compare(local.size() - 5, 5, hexPort) == 0)
                inodes.insert("socket:[" + inode + "]");
        }
        std::vector<std::string> holders;
        std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
        if (!proc || inodes.empty()) return holders;
        while (const dirent* entry = readdir(proc.get())) {
            const std::string pid = entry->d_name;
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string fdDir = "/proc/" + pid + "/fd";
            std::unique_ptr<DIR, int (*)(DIR*)> fds(opendir(fdDir.c_str()), closedir);
            if (!fds) continue;
            while (const dirent* fd = readdir(fds.get())) {
                char target[64] = {};
                const std::string link = fdDir + "/" + fd->d_name;
                if (readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
                if (!inodes.count(target)) continue;
                std::string name;
                std::ifstream("/proc/" + pid + "/comm") >> name;
                holders.push_back(pid + " (" + name + ")");
                break;
            }
        }
        return holders;
    }

    void CheckPort() {
        const std::string problem = netif::BindProblem(LISTEN_PORT);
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
        Add("port", Level::Problem,
            problem + (holders.empty()
                           ? "; the holder is not among the processes this user can see"
                           : "; held without address reuse by process " + who) +
                ": the window cannot start while it runs");
    }

    void FirewallDrops(const std::string& tool, const std::vector<firewall::Verdict>& drops) {
        std::map<std::string, std::vector<std::string>> byRule;
        for (const firewall::Verdict& v : drops)
            byRule[v.chain + ": " + v.because].push_back(v.interface);
        for (const auto& [rule, interfaces] : byRule) {
            std::string on;
            for (const std::string& i : interfaces) on += (on.empty() ? "" : ", ") + i;
            Add("firewall", Level::Problem,
                tool + " drops UDP port 8015 in on " + on + " (chain " + rule + ")");
        }
        if (drops.empty()) Add("firewall", Level::Ok, tool + ": no rule drops UDP port 8015 in");
    }

    std::vector<std::string> InterfaceNames() const {
        std::vector<std::string> names;
        for (const netif::Interface& i : netif::UpInterfaces()) names.push_back(i.name);
        return names;
    }

    void CheckFirewall() {
        const std::vector<std::string> names = InterfaceNames();
        std::string out;
        int status = Shell("nft list ruleset", &out);
        if (status == 127) Add("firewall", Level::Note, "nftables: nft is not installed");
        else if (status != 0)
            Add("firewall", Level::Note, "nftables: the rule set cannot be read (" + FirstLine(out) +
                                             "); run the doctor as root to check it");
        else FirewallDrops("nftables", firewall::NftDrops(out, LISTEN_PORT, names));

        out.clear();
        status = Shell("iptables -V", &out);
        if (status == 127) {
            Add("firewall", Level::Note, "iptables: not installed");
        } else if (out.find("nf_tables") != std::string::npos) {
            Add("firewall", Level::Ok, "iptables: works through nf_tables, checked with nftables");
        } else {
            out.clear();
            if (Shell("iptables -S INPUT", &out) != 0)
                Add("firewall", Level::Note, "iptables: the rules cannot be read (" +
                                                 FirstLine(out) + "); run the doctor as root");
            else FirewallDrops("iptables", firewall::IptablesDrops(out, LISTEN_PORT, names));
        }

        out.clear();
        status = Shell("ufw status", &out);
        if (status == 127) {
        } else if (status != 0) {
            Add("firewall", Level::Note, "ufw: its state cannot be read (" + FirstLine(out) + ")");
        } else if (!firewall::UfwAllows(out, LISTEN_PORT, PROFILE)) {
            Add("firewall", Level::Problem,
                "ufw is active and allows no UDP port 8015 in: sudo ufw allow tarnwick-toolkit");
        } else {
            Add("firewall", Level::Ok, "ufw: UDP port 8015 in is allowed, or ufw is inactive");
        }

        out.clear();
        status = Shell("firewall-cmd --state", &out);
        if (status == 127) return;
        if (out.find("running") == std::string::npos || out.find("not running") != std::string::npos) {
            Add("firewall", Level::Ok, "firewalld: not running");
            return;
        }
        std::string ports, services;
        Shell("firewall-cmd --list-ports", &ports);
        Shell("firewall-cmd --list-services", &services);
        if (firewall::FirewalldAllows(ports, services, LISTEN_PORT, PROFILE))
            Add("firewall", Level::Ok, "firewalld: UDP port 8015 in is allowed");
        else
            Add("firewall", Level::Problem,
                "firewalld allows no UDP port 8015 in: sudo firewall-cmd --add-service=tarnwick-toolkit "
                "(and again with --permanent)");
    }

    void CheckInterfaces() {
        m_interfaces = netif::BroadcastInterfaces();
        for (const netif::Interface& i : m_interfaces)
            Add("interfaces", Level::Ok,
                "interface " + i.name + " is up: " + i.address + ", broadcast " + i.broadcast);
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
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        ifreq request{};
        std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name.c_str());
        bool tunnel = false;
        if (ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_POINTOPOINT))
            tunnel = true;
        if (ioctl(fd, SIOCGIFHWADDR, &request) == 0 && request.ifr_hwaddr.sa_family != ARPHRD_ETHER &&
            request.ifr_hwaddr.sa_family != ARPHRD_LOOPBACK)
            tunnel = true;
        ethtool_drvinfo info{};
        info.cmd = ETHTOOL_GDRVINFO;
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
        std::getline(routes, line);
        while (std::getline(routes, line)) {
            std::istringstream in(line);
            std::string name, destination, gateway, flags, refs, use, metric, mask;
            in >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask;
            if (destination == "00000000" && mask == "00000000") return name;
        }
        return std::string();
    }

    void CheckBroadcastRoute() {
        // Connecting a datagram socket picks the route without sending anything.
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(CONFIG_PORT);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        std::string leaves;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            sockaddr_in local{};
            socklen_t size = sizeof local;
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
            const std::string from = netif::HostText(local);
            for (const netif::Interface& i : netif::UpInterfaces())
                if (i.address == from) leaves = i.name;
            if (leaves.empty()) leaves = "the interface of " + from;
        } else {
            Add("route", Level::Note,
                std::string("a plain broadcast to 255.255.255.255 cannot leave this host: ") +
                    std::strerror(errno) + "; the toolkit sends out of each interface instead");
        }
        close(fd);
        if (!leaves.empty()) {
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
        int value = -1;
        in >> value;
        return value;
    }

    void CheckReversePath() {
        const int all = ReadNumber("/proc/sys/net/ipv4/conf/all/rp_filter");
        for (const netif::Interface& i : m_interfaces) {
            const int own = ReadNumber("/proc/sys/net/ipv4/conf/" + i.name + "/rp_filter");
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
        if (m_options.listenMs <= 0) return;
        std::string error;
        const int fd = udp::BindAny(LISTEN_PORT, 0, &error);
        if (fd < 0) {
            Add("listen", Level::Problem, "cannot listen: " + error);
            return;
        }
        netif::EnableArrivalInfo(fd);
        CatchStopSignals();
        const std::int64_t deadline = MonotonicMs() + m_options.listenMs;
        for (std::int64_t left; (left = deadline - MonotonicMs()) > 0 && !StopRequested();) {
            if (!udp::WaitReadable(fd, static_cast<int>(left))) continue;
            const netif::Datagram got = netif::ReadDatagram(fd);
            if (!got.received) continue;
            const std::string on = got.interfaceName.empty() ? "an unknown interface" : got.interfaceName;
            wxJSONValue record;
            if (!announcement::Parse(announcement::IntakeText(got.bytes.data(), got.bytes.size()),
                                     &record)) {
                ++m_malformed[on];
                continue;
            }
            const registry::RowTexts row = registry::RowTextsOf(record);
            Heard& heard = m_heard[on][row.key];
            heard.name = row.columns[0];
            heard.senders.insert(netif::HostText(got.sender));
            ++heard.announcements;
        }
        close(fd);
    }

    int GatewaysHeard() const {
        int n = 0;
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
        for (const Finding& f : m_findings) problems += f.level == Level::Problem;
        const bool listened = m_options.listenMs > 0;
        const double seconds = static_cast<double>(m_options.listenMs) / 1000;
        const int status = problems == 0 && heard > 0 ? 0 : 1;
        std::string out;
        if (m_options.json) {
            out = JsonReport(heard, problems, status);
        } else {
            static const char* const levels[] = {"ok", "note", "problem"};
            for (const Finding& f : m_findings)
                out += std::string(levels[static_cast<int>(f.level)]) + ": " + f.text + "\n";
            for (const auto& [on, gateways] : m_heard)
                for (const auto& [key, g] : gateways)
                    out += "heard: on " + on + ": " + key + " (" + g.name + ") from " +
                           Joined(g.senders) + ", " + std::to_string(g.announcements) +
                           (g.announcements == 1 ? " announcement\n" : " announcements\n");
            for (const auto& [on, count] : m_malformed)
                out += "note: on " + on + ": " + std::to_string(count) +
                       " malformed datagrams on port 8015\n";
            char summary[160];
            std::snprintf(summary, sizeof summary, "%d problem%s found; %d gateway%s heard%s\n",
                          problems, problems == 1 ? "" : "s", heard, heard == 1 ? "" : "s",
                          listened ? (" in " + Seconds(seconds)).c_str() : " (not listened)");
            out += summary;
        }
        if (!WriteOutput(out)) {
            std::fprintf(stderr, "tarnwick-cli doctor: cannot write standard output\n");
            return EXIT_OUTPUT;
        }
        return status;
    }

    static std::string Seconds(double seconds) {
        char text[32];
        std::snprintf(text, sizeof text, "%g s", seconds);
        return text;
    }

    std::string JsonReport(int heard, int problems, int status) const {
        static const char* const levels[] = {"ok", "note", "problem"};
        wxJSONValue report = wxJSONValue::Object();
        wxJSONValue findings = wxJSONValue::Array();
        for (const Finding& f : m_findings) {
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
        report["status"] = status;
        std::string text;
        wxJSONWriter(wxJSONWRITER_NONE).Write(report, text);
        return text + "\n";
    }

    DoctorOptions m_options;
    std::vector<Finding> m_findings;
    std::vector<netif::Interface> m_interfaces;
    std::map<std::string, std::map<std::string, Heard>> m_heard;
    std::map<std::string, int> m_malformed;
};

}  // namespace

int RunDoctor(const DoctorOptions& options) { return Doctor(options).Run(); }

}  // namespace cli
