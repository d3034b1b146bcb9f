// tarnwick-cli: the toolkit's message handling without a window, for scripts and tests.
// This is the one file that includes the parser (CLI11, slow to compile): every
// subcommand's options are declared here, and each subcommand's file runs the parsed ones.
#include "cli.h"
#include "complete.h"
#include "subcommand.h"

#include "net/announcement.h"
#include "net/simulator.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A check that an option's text is a decimal number from min to max (digits and a point,
// no sign, exponent, "inf" or "nan").
CLI::Validator NumberIn(double min, double max) {
    // Built once here and copied into the check below, because CLI11 keeps the check long after
    // this call has returned.
    const std::string message =
        "needs a number from " + cli::NumberText(min) + " to " + cli::NumberText(max);
    // CLI11 reads an empty string from a check as "accepted" and any other text as the reason for
    // refusing. The parsed number is dropped here, since the option converts its text again when
    // it stores the value.
    return CLI::Validator(
        [min, max, message](std::string& text) {
            double value = 0;
            return cli::ParseNumber(text, min, max, &value) ? std::string() : message;
        },
        "NUMBER");
}

// A check that an option's text is HOST or HOST:PORT with an IPv4 address.
CLI::Validator DestinationCheck() {
    return CLI::Validator(
        [](std::string& text) {
            // Filled only to see whether the text parses. The option keeps the text itself, so the
            // subcommand has to turn it into an address again.
            sockaddr_in to{};
            return cli::Destination(text, LISTEN_PORT, &to)
                       ? std::string()
                       : "no IPv4 address and port in '" + cli::Visible(text) + "'";
        },
        "HOST[:PORT]");
}

// An option whose value is a number from min to max, stored in *value: whole units cut
// off, or with a scale (seconds given, milliseconds kept) rounded up.
template <typename T>
CLI::Option* AddNumber(CLI::App* app, const std::string& name, T* value, double min, double max,
                       double scale = 1) {
    // The check sees the text first, so the cast gets only numbers within min and max. With scale
    // 1, 2.9 is stored as 2. With scale 1000, 0.0001 s makes 0.1 and is stored as 1 ms, so a
    // positive time never becomes 0. `value` is written during the parse and has to live until
    // then.
    return app
        ->add_option_function<double>(
            name,
            [value, scale](const double& v) {
                *value = static_cast<T>(scale == 1 ? v : std::ceil(v * scale));
            })
        ->check(NumberIn(min, max));
}

// A switch that takes no value (`--name=0` is refused rather than read as "off").
CLI::Option* AddSwitch(CLI::App* app, const std::string& name, bool* value) {
    // The same setting is what OptionOf reads to tell these switches from --confirm, which does
    // take a value after "=".
    return app->add_flag(name, *value)->disable_flag_override();
}

// Each subcommand's options: declared on its parser, with what runs it once they are parsed
// (the returned function owns the parsed values).
std::function<int()> DefineDecode(CLI::App* app) {
    // The parser stores straight into this struct, so it has to outlive the parse and the run. The
    // returned function shares its ownership, and DefineAll keeps a copy of that function in the
    // parser's callback. The other Define functions rely on the same arrangement.
    auto options = std::make_shared<cli::DecodeOptions>();
    AddSwitch(app, "--json", &options->json);
    // Not marked as required, so a call without FILE passes the parser and reaches RunDecode.
    app->add_option("FILE", options->path)->type_name("FILE");
    return [options] { return cli::RunDecode(*options); };
}

std::function<int()> DefineCommand(CLI::App* app) {
    auto options = std::make_shared<cli::CommandOptions>();
    CLI::Option* send = AddSwitch(app, "--send", &options->send);
    // Without allow_extra_args(false), one --interface would also swallow the words after it, and
    // "--interface eth0 FILE" would lose its FILE. Now each use takes one value and the option is
    // repeated for more.
    app->add_option("--interface", options->interfaces)
        ->type_name("INTERFACE")
        ->needs(send)
        ->allow_extra_args(false);
    // A flag with a default text: "--confirm" stores 10 and "--confirm=30" stores 30. In
    // "--confirm 30" the 30 is not taken by the flag but counts as the next positional argument.
    CLI::Option* confirm =
        app->add_flag("--confirm{10}", options->confirm)->check(NumberIn(0, 1e9))->needs(send);
    // Needing --confirm brings in --send as well, because --confirm needs it in turn.
    AddSwitch(app, "--json", &options->json)->needs(confirm);
    AddSwitch(app, "--no-log", &options->noLog)->needs(send);
    // One list takes both the file and the edits. ValueOf looks for "FILE EDIT" in this type name,
    // so the two have to change together.
    app->add_option("ARGS", options->args)->type_name("FILE EDIT...");
    return [options] { return cli::RunCommand(*options); };
}

std::function<int()> DefineListen(CLI::App* app) {
    auto options = std::make_shared<cli::ListenOptions>();
    AddSwitch(app, "--json", &options->json);
    // The value passes through a double, which is exact for whole numbers up to 2^53, about 9e15.
    // A limit of 1e15 therefore loses no unit.
    AddNumber(app, "--count", &options->count, 0, 1e15);
    // Given in seconds and kept in milliseconds: the upper limit of 1e9 s becomes 1e12 ms, which
    // needs a field of more than 32 bits.
    AddNumber(app, "--timeout", &options->timeoutMs, 0, 1e9, 1000);
    return [options] { return cli::RunListen(*options); };
}

std::function<int()> DefineSimulate(CLI::App* app) {
    auto options = std::make_shared<cli::SimulateOptions>();
    AddNumber(app, "--gateways", &options->gateways, 1, simulator::MAX_GATEWAYS);
    // Unlike --timeout, this is given in milliseconds already; 86400000 is one day.
    AddNumber(app, "--interval", &options->intervalMs, 1, 86400000);
    // Checking here makes a bad address a usage error that is reported before the simulator
    // starts.
    app->add_option("--to", options->to)->check(DestinationCheck());
    AddNumber(app, "--count", &options->count, 0, 1e15);
    AddNumber(app, "--timeout", &options->timeoutMs, 0, 1e9, 1000);
    AddSwitch(app, "--verbose", &options->verbose);
    return [options] { return cli::RunSimulate(*options); };
}

std::function<int()> DefineAnnounce(CLI::App* app) {
    auto options = std::make_shared<cli::AnnounceOptions>();
    app->add_option("--to", options->to)->check(DestinationCheck());
    app->add_option("--interface", options->interfaces)
        ->type_name("INTERFACE")
        ->allow_extra_args(false);
    app->add_option("FILE", options->path)->type_name("FILE");
    return [options] { return cli::RunAnnounce(*options); };
}

std::function<int()> DefineDoctor(CLI::App* app) {
    auto options = std::make_shared<cli::DoctorOptions>();
    // The lower limit of 1e6 s gives at most 1e9 ms, which is still below the 2147483647 that a
    // 32-bit int can hold.
    AddNumber(app, "--listen", &options->listenMs, 0, 1e6, 1000);
    AddSwitch(app, "--json", &options->json);
    return [options] { return cli::RunDoctor(*options); };
}

std::function<int()> DefineList(CLI::App* app) {
    auto options = std::make_shared<cli::ListOptions>();
    AddNumber(app, "--for", &options->forMs, 0, 1e9, 1000);
    // The minimum of 0.001 s is 1 ms, so zero is refused here, while --for accepts it.
    AddNumber(app, "--quiet-after", &options->quietAfterMs, 0.001, 1e9, 1000);
    CLI::Option* json = AddSwitch(app, "--json", &options->json);
    CLI::Option* csv = AddSwitch(app, "--csv", &options->csv);
    CLI::Option* prom = AddSwitch(app, "--prom", &options->prom);
    // CLI11 records an exclusion on both options, so these two lines cover all three pairs of
    // formats. OptionOf passes the same lists on to completion.
    json->excludes(csv, prom);
    csv->excludes(prom);
    return [options] { return cli::RunList(*options); };
}

std::function<int()> DefineLog(CLI::App* app) {
    auto options = std::make_shared<cli::LogOptions>();
    CLI::Option* json = AddSwitch(app, "--json", &options->json);
    CLI::Option* csv = AddSwitch(app, "--csv", &options->csv);
    json->excludes(csv);
    // The separate mark keeps an empty KEY that was given apart from an option that was left out;
    // the text alone could not tell them.
    app->add_option_function<std::string>("--gateway", [options](const std::string& key) {
        options->gateway = key;
        options->gatewayGiven = true;
    })->type_name("KEY");
    AddNumber(app, "--last", &options->last, 0, 1e9);
    app->add_option("--file", options->file)->type_name("FILE");
    return [options] { return cli::RunLog(*options); };
}

std::function<int()> DefineRevert(CLI::App* app) {
    auto options = std::make_shared<cli::RevertOptions>();
    CLI::Option* last = AddSwitch(app, "--last", &options->last);
    app->add_option("--gateway", options->gateway)->type_name("KEY");
    CLI::Option* dryRun = AddSwitch(app, "--dry-run", &options->dryRun);
    // There is no --send to need here, because revert sends unless --dry-run is given. That is
    // also why --confirm and --no-log exclude --dry-run, and --json falls with --confirm.
    CLI::Option* confirm =
        app->add_flag("--confirm{10}", options->confirm)->check(NumberIn(0, 1e9))->excludes(dryRun);
    AddSwitch(app, "--force", &options->force);
    app->add_option("--file", options->file)->type_name("FILE");
    app->add_option("--interface", options->interfaces)
        ->type_name("INTERFACE")
        ->allow_extra_args(false);
    AddSwitch(app, "--json", &options->json)->needs(confirm);
    AddSwitch(app, "--no-log", &options->noLog)->excludes(dryRun);
    // The parser refuses an ID together with --last, but lets a call with neither through;
    // RunRevert reports that one.
    app->add_option("ID", options->id)->type_name("ID")->excludes(last);
    return [options] { return cli::RunRevert(*options); };
}

// One row of the table below. `define` declares the options on the parser it is given and returns
// the function that runs the subcommand with them.
struct Subcommand {
    const char* name;
    const char* summary;
    const char* usage;  // what `SUBCOMMAND --help` prints
    std::function<int()> (*define)(CLI::App* app);
};

// The one list of subcommands: the usage text, the check of the first argument, the parser and
// completion are all built from it, in this order. "complete" is left out on purpose of none of
// these by chance: main handles it before looking here, so it shows in no help.
const Subcommand subcommands[] = {
    {"decode", "show what the window makes of one announcement datagram", cli::decodeUsage,
     DefineDecode},
    {"command", "print (or --send) the CONF payload that Reconfigure would send",
     cli::commandUsage, DefineCommand},
    {"listen", "print the announcements that arrive on port 8015", cli::listenUsage,
     DefineListen},
    {"simulate", "run simulated gateways that announce and take CONF commands",
     cli::simulateUsage, DefineSimulate},
    {"announce", "send one file as one announcement datagram", cli::announceUsage,
     DefineAnnounce},
    {"doctor", "check this host for what keeps gateways out of the list", cli::doctorUsage,
     DefineDoctor},
    {"list", "listen a while and print one row per gateway heard (--csv, --json)",
     cli::listUsage, DefineList},
    {"log", "print the command log of command --send and revert (--json, --csv)",
     cli::logUsage, DefineLog},
    {"revert", "send a logged command's fields back to their values from before",
     cli::revertUsage, DefineRevert},
};

bool IsSubcommand(const std::string& name) {
    for (const Subcommand& s : subcommands)
        if (name == s.name) return true;
    return false;
}

// Help and version go to standard output like any result: a failed write is status 5.
int Print(const std::string& text) {
    if (cli::WriteOutput(text)) return 0;
    std::fprintf(stderr, "tarnwick-cli: cannot write standard output\n");
    return cli::EXIT_OUTPUT;
}

std::string UsageText() {
    std::string text = "usage: tarnwick-cli SUBCOMMAND [OPTIONS] [ARGS]\n"
                       "       tarnwick-cli --version\n\nsubcommands:\n";
    for (const Subcommand& s : subcommands) {
        char line[160];
        // The name is padded to 10 columns and the buffer holds 159 characters and the end mark. A
        // summary may thus have up to 145 characters (2 + 10 + 1 + 145 + 1) before snprintf cuts
        // off the line break.
        std::snprintf(line, sizeof line, "  %-10s %s\n", s.name, s.summary);
        text += line;
    }
    return text + "\n'tarnwick-cli SUBCOMMAND --help' describes one subcommand.\n";
}

// The subcommand that the parser reached, or nullptr.
const Subcommand* Chosen(const CLI::App& app, const CLI::App** parser = nullptr) {
    // Without an argument, get_subcommands gives only those that the parse has reached, so this
    // finds nothing before a parse or when it failed ahead of a subcommand. `parser` is then left
    // as it was.
    for (const CLI::App* sub : app.get_subcommands())
        for (const Subcommand& s : subcommands)
            if (sub->get_name() == s.name) {
                if (parser) *parser = sub;
                return &s;
            }
    return nullptr;
}

// The parser's message, or for an argument that fits nowhere one that names it.
std::string Message(const CLI::App& parser, const CLI::ParseError& e, bool top) {
    // Arguments that this parser could not place. The first of them wins over the parser's own
    // text: "decode --foo" gives "unknown option '--foo'". A lone "-" counts as an argument, not
    // as an option.
    const std::vector<std::string> rest = parser.remaining();
    if (rest.empty()) return e.what();
    const std::string& first = rest[0];
    if (!first.empty() && first[0] == '-' && first != "-") return "unknown option '" + first + "'";
    return (top ? "unknown subcommand '" : "unexpected argument '") + first + "'";
}

int ParseError(const CLI::App& app, const CLI::ParseError& e) {
    const CLI::App* parser = nullptr;
    if (const Subcommand* s = Chosen(app, &parser)) {
        cli::PrintUsageError(s->name, Message(*parser, e, false));
        return cli::EXIT_USAGE;
    }
    cli::PrintUsageError(nullptr, Message(app, e, true));
    return cli::EXIT_USAGE;
}

// The parser with every subcommand's options; `run` is set to the one that a parse reaches.
void DefineAll(CLI::App* app, std::function<int()>* run) {
    // Has to come before add_subcommand, since CLI11 copies the help flag into each subcommand as
    // it is created.
    app->set_help_flag("-h,--help");
    app->set_version_flag("-V,--version", "tarnwick-cli " TARNWICK_VERSION);
    // Exactly one subcommand, so a parse that ends without an exception has set *run.
    app->require_subcommand(1);
    for (const Subcommand& s : subcommands) {
        CLI::App* sub = app->add_subcommand(s.name, s.summary);
        std::function<int()> runSub = s.define(sub);
        // The callback only hands the function over. main calls it after the parse, so the
        // subcommand's work does not happen inside the parser.
        sub->callback([run, runSub] { *run = runSub; });
    }
}

namespace completion = cli::completion;

// Works out what to complete from the type names given in the Define functions. CLI11 appends the
// description of each check to the type, as in "FLOAT:NUMBER", hence the search for a part. "FILE
// EDIT" has to be tried before "FILE", which it contains.
completion::Value ValueOf(const CLI::Option& o) {
    // This test has to be first: --confirm is a flag, yet its check puts NUMBER into its type
    // name.
    if (o.get_expected_max() == 0) return completion::Value::None;  // a flag
    const std::string type = o.get_type_name();
    const auto has = [&type](const char* name) { return type.find(name) != std::string::npos; };
    if (has("FILE EDIT")) return completion::Value::FileThenEdits;
    if (has("FILE")) return completion::Value::File;
    if (has("INTERFACE")) return completion::Value::Interface;
    if (has("HOST")) return completion::Value::Host;
    if (has("NUMBER")) return completion::Value::Number;
    return completion::Value::Text;
}

completion::Option OptionOf(const CLI::Option& o) {
    completion::Option out;
    for (const std::string& name : o.get_lnames()) out.names.push_back("--" + name);
    for (const std::string& name : o.get_snames()) out.names.push_back("-" + name);
    out.value = ValueOf(o);
    out.final = o.get_name() == "--help" || o.get_name() == "--version";
    // True for --confirm, which may stand alone or take "=SECONDS"; false for what AddSwitch
    // declares.
    out.valueAfterEquals =
        out.value == completion::Value::None && !out.final && !o.get_disable_flag_override();
    // An option that fills a list, such as --interface, expects more than one item and may be
    // offered again.
    out.repeatable = out.value != completion::Value::None && o.get_items_expected_max() > 1;
    for (const CLI::Option* x : o.get_excludes()) out.excludes.push_back(x->get_name());
    return out;
}

// The parser's tree as completion sees it.
completion::Command TreeOf(const CLI::App& app) {
    completion::Command out;
    out.name = app.get_name();
    for (const CLI::Option* o : app.get_options()) {
        if (o->get_positional())
            out.positionals.push_back({ValueOf(*o), std::max(o->get_items_expected_max(), 1)});
        else
            out.options.push_back(OptionOf(*o));
    }
    // The empty filter asks for every declared subcommand, whereas the call without an argument in
    // Chosen gives only the parsed ones. Here nothing has been parsed.
    for (const CLI::App* sub : app.get_subcommands({})) out.subcommands.push_back(TreeOf(*sub));
    return out;
}

// `tarnwick-cli complete [--] WORD...`, what bash's completion asks: one candidate a line
// for the last WORD (see packaging/tarnwick-cli.bash-completion).
int Complete(int argc, char** argv) {
    // Builds the same parser as a real call but never parses with it, so the candidates follow the
    // declared options and `run` stays empty.
    CLI::App app("", "tarnwick-cli");
    std::function<int()> run;
    DefineAll(&app, &run);
    // Skips the program name and "complete". For "complete -- list --c" the "--" is skipped too
    // and the words are "list" and "--c"; a later "--" stays a word to complete.
    int i = 2;
    if (i < argc && std::string(argv[i]) == "--") ++i;
    std::string out;
    for (const std::string& word :
         completion::Candidates(TreeOf(app), std::vector<std::string>(argv + i, argv + argc)))
        out += word + "\n";
    return Print(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        cli::PrintUsageError(nullptr, "missing subcommand");
        return cli::EXIT_USAGE;
    }
    // What comes first is an option or a subcommand: "frobnicate --help" is no call for
    // help, and "--version" takes nothing after it.
    const std::string first = argv[1];
    if (first == "complete") return Complete(argc, argv);
    // An empty first argument is handled as well: first[0] is then the null character, so it is
    // reported as an unknown subcommand.
    if (first[0] != '-' && !IsSubcommand(first)) {
        cli::PrintUsageError(nullptr, "unknown subcommand '" + cli::Visible(first) + "'");
        return cli::EXIT_USAGE;
    }
    if ((first == "--version" || first == "-V") && argc > 2) {
        cli::PrintUsageError(nullptr,
                             first + " takes no arguments: '" + cli::Visible(argv[2]) + "'");
        return cli::EXIT_USAGE;
    }
    CLI::App app("", "tarnwick-cli");
    std::function<int()> run;
    DefineAll(&app, &run);
    try {
        // Help and version arrive as exceptions too. Both types derive from ParseError, so their
        // handlers have to stand before the one for ParseError.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Prints the subcommand's own usage text rather than the help that CLI11 would generate.
        if (const Subcommand* s = Chosen(app)) return Print(s->usage);
        return Print(UsageText());
    } catch (const CLI::CallForVersion& e) {
        return Print(std::string(e.what()) + "\n");
    } catch (const CLI::ParseError& e) {
        return ParseError(app, e);
    }
    return run();
}
