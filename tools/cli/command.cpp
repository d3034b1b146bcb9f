#include "cli.h"
#include "udp.h"

#include "config/panel_model.h"
#include "net/announcement.h"
#include "net/command.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace cli {
namespace {

// The editable fields are named as the field tables have them.
const std::string commandUsage =
    "usage: tarnwick-cli command [--send] [FILE] [N.FIELD=VALUE ...]\n"
    "\n"
    "Builds the settings panel for the announcement in FILE (or standard input), applies\n"
    "the edits and writes to standard output exactly the payload bytes that pressing\n"
    "Reconfigure would send. N is an interface index from 0; FIELD is one of the editable\n"
    "fields: " + panel::EditableIfFieldKeys() + ".\n"
    "\n"
    "  --send     broadcast the payload to 255.255.255.255:8016 as Reconfigure does,\n"
    "             instead of writing it\n"
    "  -h, --help show this help\n"
    "\n"
    "Exit status: 0 written or sent, 1 the announcement is rejected, 2 bad call or bad\n"
    "edit, 3 the send failed.\n";

struct Edit {
    int interfaceIndex = 0;
    int field = 0;
    std::string value;
};

// "N.FIELD=VALUE" into an edit of an editable interface field; false with a message.
bool ParseEdit(const std::string& arg, Edit* edit, std::string* error) {
    const std::size_t eq = arg.find('=');
    const std::size_t dot = arg.find('.');
    if (dot == std::string::npos || dot > eq || dot == 0) {
        *error = "edit '" + arg + "' is not of the form N.FIELD=VALUE";
        return false;
    }
    char* end = nullptr;
    const std::string index = arg.substr(0, dot);
    const long n = std::strtol(index.c_str(), &end, 10);
    if (*end != '\0' || index[0] == '-' || index[0] == '+' || n > 1000000) {
        *error = "edit '" + arg + "': '" + index + "' is not an interface index";
        return false;
    }
    const std::string field = arg.substr(dot + 1, eq - dot - 1);
    const int k = panel::IfFieldIndex(field);
    if (k >= 0 && panel::IfFieldEditable(k)) {
        *edit = Edit{static_cast<int>(n), k, arg.substr(eq + 1)};
        return true;
    }
    *error = "edit '" + arg + "': unknown field '" + field +
             "' (editable: " + panel::EditableIfFieldKeys() + ")";
    return false;
}

int Fail(const std::string& message, int status = EXIT_USAGE) {
    std::fprintf(stderr, "tarnwick-cli command: %s\n", message.c_str());
    return status;
}

// Sends the payload through a socket set up as the window's broadcast socket.
int Broadcast(const std::string& payload) {
    std::string error;
    const int fd = udp::OpenBroadcast(&error);
    if (fd < 0) return Fail(error, EXIT_NETWORK);
    sockaddr_in to{};
    udp::Resolve("255.255.255.255", CONFIG_PORT, &to);
    const bool sent = udp::SendTo(fd, to, payload, &error);
    close(fd);
    if (!sent) return Fail(error, EXIT_NETWORK);
    std::fprintf(stderr, "sent %zu bytes to 255.255.255.255:%d\n", payload.size(), CONFIG_PORT);
    return 0;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
    std::string path;
    std::vector<std::string> editArgs;
    bool send = false;
    for (const std::string& arg : args) {
        if (IsHelp(arg)) {
            std::fputs(commandUsage.c_str(), stdout);
            return 0;
        }
        if (arg == "--send") {
            send = true;
        } else if (arg.find('=') != std::string::npos) {
            editArgs.push_back(arg);
        } else if (arg.size() > 1 && arg[0] == '-') {
            PrintUsageError("command", "unknown option '" + arg + "'", commandUsage.c_str());
            return EXIT_USAGE;
        } else if (!path.empty() || !editArgs.empty()) {
            PrintUsageError("command", "FILE comes first, once", commandUsage.c_str());
            return EXIT_USAGE;
        } else {
            path = arg;
        }
    }
    std::vector<Edit> edits(editArgs.size());
    std::string error;
    for (std::size_t i = 0; i < editArgs.size(); ++i)
        if (!ParseEdit(editArgs[i], &edits[i], &error)) return Fail(error);

    std::string bytes;
    if (!ReadInput(path, &bytes, &error)) return Fail(error);
    wxJSONValue record;
    if (!announcement::Parse(announcement::IntakeText(bytes.data(), bytes.size()), &record)) {
        std::fprintf(stderr, "tarnwick-cli command: the announcement is malformed\n");
        return EXIT_REJECTED;
    }

    const panel::Model model = panel::Build(record);
    std::vector<std::pair<int, std::string>> values = panel::ControlValues(model);
    for (const Edit& edit : edits) {
        if (edit.interfaceIndex >= model.interfaceCount)
            return Fail("interface " + std::to_string(edit.interfaceIndex) +
                        " is out of range (the panel shows " +
                        std::to_string(model.interfaceCount) + ")");
        const int id = panel::FieldId(edit.interfaceIndex, edit.field);
        for (auto& [valueId, text] : values)
            if (valueId == id) text = edit.value;
    }
    const std::string payload = command::Payload(panel::BuildCommand(record, values));
    if (send) return Broadcast(payload);
    std::fwrite(payload.data(), 1, payload.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : EXIT_USAGE;
}

}  // namespace cli
