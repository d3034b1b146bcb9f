#include "cli.h"
#include "confirm.h"
#include "interface_send.h"
#include "subcommand.h"
#include "udp.h"

#include "config/panel_model.h"
#include "json/utf8.h"
#include "net/announcement.h"
#include "net/command.h"
#include "registry/gateway_row.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cli {

const char commandUsage[] =
    "usage: tarnwick-cli command [--send [--interface NAME]... [--confirm[=SECONDS]]]\n"
    "                            [FILE [N.FIELD=VALUE ...]]\n"
    "\n"
    "Builds the settings panel for the announcement in FILE (\"-\" or none: standard\n"
    "input), applies the edits and writes to standard output exactly the payload\n"
    "bytes that pressing Reconfigure would send. The first argument is always the\n"
    "FILE; every one after it is an edit: N is an interface index from 0 (digits\n"
    "only), VALUE is UTF-8 text, and FIELD is one of the\n"
    "editable fields: ipv4, netmask, gateway.\n"
    "\n"
    "  --send     broadcast the payload to 255.255.255.255:8016 as Reconfigure\n"
    "             does, instead of writing it, out of every interface that is up\n"
    "             and has an IPv4 broadcast address (plainly, by the routing table,\n"
    "             when none has); a payload too large for one datagram is not sent\n"
    "  --interface NAME\n"
    "             send out of this interface only (repeatable); standard error\n"
    "             names the interfaces used\n"
    "  --confirm[=SECONDS]\n"
    "             after sending, listen on port 8015 (beside a window) for up to\n"
    "             SECONDS (default 10) until the gateway announces every edit as\n"
    "             sent; print one line per edit: N.FIELD, the value sent, the value\n"
    "             announced (by the last announcement of the gateway), \"as sent\" or\n"
    "             \"differs\"\n"
    "  -h, --help show this help\n"
    "\n"
    "Exit status: 0 written, sent or confirmed, 1 the announcement is rejected, 2\n"
    "bad call or bad edit, 3 the send failed or the payload is too large, 4 not\n"
    "confirmed (in time no announcement of the gateway, or none showing every\n"
    "edit), 5 standard output cannot be written.\n";

namespace {

struct Edit {
    int interfaceIndex = 0;
    int field = 0;
    std::string value;
};

// "N.FIELD=VALUE" into an edit of an editable interface field; false with a message. N is
// decimal digits only (no blank, no sign), and VALUE must be UTF-8 text as the command is.
bool ParseEdit(const std::string& arg, Edit* edit, std::string* error) {
    const std::size_t eq = arg.find('=');
    const std::size_t dot = arg.find('.');
    if (eq == std::string::npos || dot == std::string::npos || dot > eq || dot == 0) {
        *error = "edit '" + Visible(arg) + "' is not of the form N.FIELD=VALUE";
        return false;
    }
    const std::string index = arg.substr(0, dot);
    if (index.find_first_not_of("0123456789") != std::string::npos || index.size() > 7) {
        *error = "edit '" + Visible(arg) + "': '" + Visible(index) + "' is not an interface index";
        return false;
    }
    const std::string field = arg.substr(dot + 1, eq - dot - 1);
    const int k = panel::IfFieldIndex(field);
    if (k < 0 || !panel::IfFieldEditable(k)) {
        *error = "edit '" + Visible(arg) + "': unknown field '" + Visible(field) +
                 "' (editable: " + panel::EditableIfFieldKeys() + ")";
        return false;
    }
    const std::string value = arg.substr(eq + 1);
    if (!json::IsValidUtf8(value)) {
        *error = "edit '" + arg.substr(0, eq) + "': the value '" + Visible(value) +
                 "' is not UTF-8 text";
        return false;
    }
    *edit = Edit{std::stoi(index), k, value};
    return true;
}

int Fail(const std::string& message, int status = EXIT_USAGE) {
    std::fprintf(stderr, "tarnwick-cli command: %s\n", message.c_str());
    return status;
}

// Sends the payload through a socket set up as the window's broadcast socket; with a
// confirmation, listens for the answer on a socket bound before the send.
int Broadcast(const std::string& payload, const CommandOptions& options, const std::string& key,
              const std::vector<SentField>& fields) {
    const std::string oversize = command::OversizeReason(payload.size());
    if (!oversize.empty()) return Fail(oversize, EXIT_NETWORK);
    std::string error;
    std::vector<Via> via;
    if (!ChooseInterfaces(options.interfaces, true, &via, &error)) return Fail(error);
    int listenFd = -1;
    if (!options.confirm.empty()) {
        listenFd = udp::BindAny(LISTEN_PORT, 0, &error);
        if (listenFd < 0) return Fail(error, EXIT_NETWORK);
    }
    const int fd = udp::OpenBroadcast(&error);
    sockaddr_in to{};
    udp::Resolve("255.255.255.255", CONFIG_PORT, &to);
    const bool sent = fd >= 0 && SendOutOf(fd, to, payload, via, &error);
    if (fd >= 0) close(fd);
    if (!sent) {
        if (listenFd >= 0) close(listenFd);
        return Fail(error, EXIT_NETWORK);
    }
    if (listenFd < 0) return 0;
    DropQueued(listenFd);
    double seconds = 0;
    ParseNumber(options.confirm, 0, 1e9, &seconds);
    std::fprintf(stderr, "waiting up to %s s for %s to announce itself on port %d\n",
                 NumberText(seconds).c_str(), Visible(key).c_str(), LISTEN_PORT);
    CatchStopSignals();
    const int status = AwaitConfirmation(listenFd, key, fields,
                                         static_cast<std::int64_t>(std::ceil(seconds * 1000)));
    close(listenFd);
    if (status != EXIT_OUTPUT) EndByStopSignal();  // Ctrl-C ends the wait as it ends listen
    return status;
}

// A bad edit is a bad call; `--confirm 5 FILE` reads 5 as the FILE and FILE as an edit.
int BadEdit(const CommandOptions& options, const std::string& message) {
    std::string text = message;
    double seconds = 0;
    if (!options.confirm.empty() && options.args.size() > 1 &&
        options.args[1].find('=') == std::string::npos &&
        ParseNumber(options.args[0], 0, 1e9, &seconds))
        text += " (the seconds of --confirm follow '=': --confirm=" + options.args[0] + ")";
    PrintUsageError("command", text);
    return EXIT_USAGE;
}

}  // namespace

int RunCommand(const CommandOptions& options) {
    // The first argument is always the FILE ("-": standard input), whatever it holds.
    const std::string path = options.args.empty() ? std::string() : options.args[0];
    std::vector<std::string> editArgs;
    if (options.args.size() > 1) editArgs.assign(options.args.begin() + 1, options.args.end());
    std::vector<Edit> edits(editArgs.size());
    std::string error;
    for (std::size_t i = 0; i < editArgs.size(); ++i)
        if (!ParseEdit(editArgs[i], &edits[i], &error)) return BadEdit(options, error);

    std::string bytes;
    if (!ReadDatagram(path, &bytes, &error)) return Fail(error);
    wxJSONValue record;
    if (!announcement::Parse(announcement::IntakeText(bytes.data(), bytes.size()), &record)) {
        std::fprintf(stderr, "tarnwick-cli command: the announcement is malformed\n");
        return EXIT_REJECTED;
    }

    const panel::Model model = panel::Build(record);
    std::vector<std::pair<int, std::string>> values = panel::ControlValues(model);
    std::vector<SentField> fields;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const Edit& edit = edits[i];
        if (edit.interfaceIndex >= model.interfaceCount)
            return Fail("interface " + std::to_string(edit.interfaceIndex) +
                        " is out of range (the panel shows " +
                        std::to_string(model.interfaceCount) + ")");
        const int id = panel::FieldId(edit.interfaceIndex, edit.field);
        for (auto& [valueId, text] : values)
            if (valueId == id) text = edit.value;
        const std::string name = editArgs[i].substr(0, editArgs[i].find('='));
        fields.push_back(SentField{name, id, edit.value});
    }
    const std::string payload = command::Payload(panel::BuildCommand(record, values));
    if (options.send)
        return Broadcast(payload, options, registry::RowTextsOf(record).key, fields);
    if (!WriteOutput(payload)) return Fail("cannot write standard output", EXIT_OUTPUT);
    return 0;
}

}  // namespace cli
