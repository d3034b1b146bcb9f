// tarnwick-cli decode and command, run as processes on the fixtures.
#include "fixture_files.h"
#include "shell_output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Result = ShellOutput;

// Runs the CLI through the shell; standard error goes to /dev/null unless asked for.
Result Cli(const std::string& args, bool withStderr = false) {
    return RunShell(std::string("'") + TARNWICK_CLI + "' " + args +
                    (withStderr ? " 2>&1" : " 2>/dev/null"));
}

TEST(CliDecode, JsonReportShowsRowPanelAndRecord) {
    const Result r = Cli("decode --json " + Fixture("odd-types.json"));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto report = nlohmann::json::parse(r.out);
    EXPECT_EQ(report["accepted"], true);
    EXPECT_EQ(report["key"], "7");
    EXPECT_EQ(report["columns"], nlohmann::json({"Caf\xC3\xA9", "true", "1.5"}));
    EXPECT_EQ(report["gateway"], nlohmann::json({"Caf\xC3\xA9", "true", "null", "null"}));
    ASSERT_EQ(report["interfaces"].size(), 2u);
    EXPECT_EQ(report["interfaces"][0],
              nlohmann::json({"wan", "true", "10.9.8.7", "null", "null", "null"}));
    EXPECT_EQ(report["interfaces"][1][0], "null");
    // The record as read, before any lookup: no members were added to it.
    EXPECT_EQ(report["record"]["gwkey"], 7);
    EXPECT_EQ(report["record"]["has_supervisor"], true);
    EXPECT_EQ(report["record"].size(), 5u);
    EXPECT_EQ(report["record"]["interfaces"][1], 42);
}

TEST(CliDecode, RejectedDatagramsFailWithStatusOne) {
    const Result json = Cli("decode --json " + Fixture("malformed.json"));
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json({{"accepted", false}}));
    EXPECT_EQ(Cli("decode " + Fixture("malformed.json")).status, 1);
    // One byte over the datagram limit is a failed read, whatever it holds.
    const std::string over = "printf '{\"gwkey\":\"big\",\"pad\":\"%01480d\"}' 0 | '" +
                             std::string(TARNWICK_CLI) + "' decode --json";
    const Result big = RunShell(over);
    EXPECT_EQ(big.status, 1) << big.out;
}

TEST(CliDecode, HumanReadableFromStandardInput) {
    const Result r = Cli("decode < " + Fixture("latin1.json"));
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("key: GW-\xC3\xA9"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GW Name: Caf\xC3\xA9"), std::string::npos) << r.out;
}

TEST(CliCommand, UntouchedPanelGivesTheWorkedExample) {
    const Result r = Cli("command " + Fixture("lab-gateway.json"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ReadFile(Fixture("lab-gateway.conf")));
}

TEST(CliCommand, EditsReplaceTheEditableFields) {
    const Result r = Cli("command " + Fixture("lab-gateway.json") +
                         " 0.ipv4=192.168.10.77 1.gateway=10.0.0.1 1.netmask=");
    ASSERT_EQ(r.status, 0);
    std::string expected = ReadFile(Fixture("lab-gateway.conf"));
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("\"ipv4\" : \"192.168.10.2\"", "\"ipv4\" : \"192.168.10.77\"");
    replace("\"gateway\" : \"0.0.0.0\"", "\"gateway\" : \"10.0.0.1\"");
    replace("\"netmask\" : \"0.0.0.0\"", "\"netmask\" : \"\"");
    EXPECT_EQ(r.out, expected);
}

TEST(CliCommand, BadCallsAreUsageErrors) {
    const struct {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"0.name=x", 2, "unknown field 'name'"},
        {"0.dhcp=true", 2, "unknown field 'dhcp'"},
        {"2.ipv4=10.0.0.1", 2, "out of range"},
        {"x.ipv4=1", 2, "not an interface index"},
        {"ipv4=1", 2, "not of the form"},
        {"--bogus", 2, "usage:"},
    };
    for (const auto& c : cases) {
        const Result r = Cli("command " + Fixture("lab-gateway.json") + " " + c.args, true);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
    }
    EXPECT_EQ(Cli("command " + Fixture("malformed.json")).status, 1);
}

TEST(CliUsage, HelpSucceedsAndBadCallsFail) {
    for (const char* args : {"--help", "decode --help", "command -h"}) {
        const Result r = Cli(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_NE(r.out.find("usage: tarnwick-cli"), std::string::npos) << args;
    }
    for (const char* args : {"", "frobnicate", "decode --bogus"}) {
        const Result r = Cli(args, true);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.out.find("usage:"), std::string::npos) << args;
    }
}

}  // namespace
