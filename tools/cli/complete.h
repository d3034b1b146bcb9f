// bash's completion of a tarnwick-cli command line, answered from the parser's own option
// tree (main.cpp hands it over as the plain description below).
#pragma once

#include <string>
#include <vector>

namespace cli::completion {

/// What a word holds.
enum class Value {
    None,           ///< nothing: the option is a switch
    Text,           ///< anything; nothing is offered
    Number,         ///< a number; nothing is offered
    Host,           ///< a host name or address: bash offers the hosts it knows
    Interface,      ///< a local network interface's name
    File,           ///< a file name: bash offers the files
    FileThenEdits,  ///< command's FILE, then its N.FIELD=VALUE edits
};

struct Option {
    std::vector<std::string> names;  ///< "--json", "-h", ...
    Value value = Value::None;       ///< what the word after it holds (None: a switch)
    bool valueAfterEquals = false;   ///< a switch that may also take "--name=VALUE"
    bool repeatable = false;
    bool final = false;  ///< nothing follows it (--help, --version)
    std::vector<std::string> excludes;  ///< the first names of options it cannot go with
};

struct Positional {
    Value value = Value::Text;
    int max = 1;  ///< how many words it takes
};

struct Command {
    std::string name;
    std::vector<Option> options;
    std::vector<Positional> positionals;
    std::vector<Command> subcommands;
};

/// The words that may stand as the last of `words` (the words after the program's name;
/// the last one is the one being completed, possibly empty), beginning as it does. Two
/// answers are left to bash, as a word of their own: "@files" (file names) and "@hosts".
std::vector<std::string> Candidates(const Command& top, const std::vector<std::string>& words);

}  // namespace cli::completion
