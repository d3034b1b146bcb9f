/*
 * Works out which words can stand at the end of a partly typed command line. Candidates replays
 * the finished words through Walk, which yields a State: the command reached, the options given,
 * the plain words so far and an option still waiting for its value. That state and the start of
 * the last word then decide between option names, subcommands, interface names, edits and the
 * markers left to bash. The State points into the Command tree, so the tree must stay unchanged
 * while an answer is being made.
 */
#include "complete.h"

#include "cli.h"

#include "config/panel_model.h"
#include "net/announcement.h"
#include "net/interfaces.h"

#include <algorithm>
#include <set>

namespace cli::completion {

namespace {

bool Begins(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// Cuts the word at its '=', so "--name=VALUE" finds the option "--name". The returned pointer
// serves as the option's identity in State::given, which makes "-h" and "--help" one option when
// they share an entry.
const Option* Find(const Command& command, const std::string& word) {
    const std::string name = word.substr(0, word.find('='));
    for (const Option& o : command.options)
        if (std::find(o.names.begin(), o.names.end(), name) != o.names.end()) return &o;
    return nullptr;
}

// Where the words before the completed one leave the command line.
struct State {
    const Command* command = nullptr;
    std::set<const Option*> given;
    std::vector<std::string> positionals;
    const Option* awaiting = nullptr;  // the option whose value comes next
    bool endOfOptions = false;         // after "--"
    bool final = false;                // nothing may follow
};

void TakeOption(const std::string& word, State* s) {
    const Option* o = Find(*s->command, word);
    // An unknown option is passed over, and the word after it is then judged on its own.
    if (!o) return;
    s->given.insert(o);
    s->final = o->final;
    // With '=' the value is already in this word; without it the next word is the value, whatever
    // it looks like.
    if (o->value != Value::None && word.find('=') == std::string::npos) s->awaiting = o;
}

void TakeWord(const std::string& word, State* s) {
    // In a command that has subcommands, the first plain word must name one of them.
    if (!s->command->subcommands.empty() && s->positionals.empty()) {
        for (const Command& sub : s->command->subcommands)
            if (sub.name == word) {
                s->command = &sub;
                // The options given so far belong to the parent command and have no bearing on
                // what the subcommand still accepts.
                s->given.clear();
                return;
            }
        s->final = true;  // an unknown subcommand
        return;
    }
    s->positionals.push_back(word);
}

State Walk(const Command& top, const std::vector<std::string>& before) {
    State s;
    s.command = &top;
    for (const std::string& word : before) {
        if (s.final) break;
        // This test comes first so that a value such as "--" or "-x" is used up as the awaited
        // value and not read as an option. A lone "-" fails the size test further down and counts
        // as a plain word.
        if (s.awaiting) s.awaiting = nullptr;
        else if (!s.endOfOptions && word == "--") s.endOfOptions = true;
        else if (!s.endOfOptions && word.size() > 1 && word[0] == '-') TakeOption(word, &s);
        else TakeWord(word, &s);
    }
    return s;
}

bool Excluded(const Option& o, const State& s) {
    if (s.given.count(&o) && !o.repeatable) return true;
    // An exclusion holds in both directions although one side alone may declare it. The comparison
    // uses names[0], so an option needs at least one name, and the excludes lists must hold first
    // names.
    for (const Option* g : s.given) {
        if (std::find(g->excludes.begin(), g->excludes.end(), o.names[0]) != g->excludes.end() ||
            std::find(o.excludes.begin(), o.excludes.end(), g->names[0]) != o.excludes.end())
            return true;
    }
    return false;
}

std::vector<std::string> Options(const State& s, const std::string& cur) {
    std::vector<std::string> out;
    for (const Option& o : s.command->options) {
        if (Excluded(o, s)) continue;
        for (const std::string& name : o.names) {
            if (Begins(name, cur)) out.push_back(name);
            // Offers "--name=" beside "--name" for a switch with an optional value; a short name
            // such as "-c" gets no such form.
            if (o.valueAfterEquals && Begins(name, "--") && Begins(name + "=", cur))
                out.push_back(name + "=");
        }
    }
    return out;
}

// The prefix is put before each name because the whole word is completed: for "--interface=et" the
// prefix is "--interface=" and an answer reads "--interface=eth0".
std::vector<std::string> Interfaces(const std::string& prefix, const std::string& cur) {
    std::vector<std::string> out;
    for (const netif::Interface& i : netif::UpInterfaces())
        if (Begins(prefix + i.name, cur)) out.push_back(prefix + i.name);
    return out;
}

// The N.FIELD= edits: of each interface that FILE's panel shows, or of the N being typed,
// without those already given.
std::vector<std::string> Edits(const State& s, const std::string& cur) {
    int count = 0;
    std::string bytes, error;
    wxJSONValue record;
    // When FILE cannot be read or is rejected, count stays 0 and the typed index alone can lead to
    // suggestions.
    if (ReadDatagram(s.positionals[0], &bytes, &error) &&
        announcement::Parse(announcement::IntakeText(bytes.data(), bytes.size()), &record))
        count = panel::Build(record).interfaceCount;
    const std::size_t dot = cur.find('.');
    // True when digits alone stand before the first dot: in "12.ip" both the dot and the first
    // non-digit are at 2.
    const bool typedIndex = dot != std::string::npos && dot > 0 &&
                            cur.find_first_not_of("0123456789") == dot;
    std::vector<std::string> out;
    // With count 0 and "12.ip" typed, the loop runs once and n is "12". With count 2 it offers "0"
    // and "1", so a typed "5." finds no match.
    for (int i = 0; i < std::max(count, typedIndex ? 1 : 0); ++i) {
        const std::string n = i < count ? std::to_string(i) : cur.substr(0, dot);
        for (int k = 0; k < IF_FIELD_COUNT; ++k) {
            if (!panel::IfFieldEditable(k)) continue;
            const std::string edit = n + "." + ifFieldKeys[k] + "=";
            // Skips positionals[0], the FILE. ValuesOf calls this function only once that word is
            // there.
            const bool given = std::any_of(s.positionals.begin() + 1, s.positionals.end(),
                                           [&](const std::string& w) { return Begins(w, edit); });
            if (!given && Begins(edit, cur)) out.push_back(edit);
        }
    }
    return out;
}

std::vector<std::string> ValuesOf(Value value, const State& s, const std::string& cur) {
    // The "@" markers are returned whatever has been typed, since bash does the matching for them.
    switch (value) {
        case Value::Host: return {"@hosts"};
        case Value::Interface: return Interfaces("", cur);
        case Value::File: return {"@files"};
        case Value::FileThenEdits:
            if (s.positionals.empty()) return {"@files"};
            return Edits(s, cur);
        default: return {};
    }
}

// What the next plain word may be: a subcommand, or the value of the positional it fills.
std::vector<std::string> Words(const State& s, const std::string& cur) {
    std::vector<std::string> out;
    if (!s.command->subcommands.empty()) {
        for (const Command& sub : s.command->subcommands)
            if (Begins(sub.name, cur)) out.push_back(sub.name);
        return out;
    }
    // Walks the positionals with the number of words already placed. With maxima 1 and 2 and two
    // words given, slot goes from 2 to 1 and the second positional takes the word.
    int slot = static_cast<int>(s.positionals.size());
    for (const Positional& p : s.command->positionals) {
        if (slot < p.max) return ValuesOf(p.value, s, cur);
        slot -= p.max;
    }
    return out;
}

}  // namespace

std::vector<std::string> Candidates(const Command& top, const std::vector<std::string>& words) {
    if (words.empty()) return {};
    const std::string& cur = words.back();
    const State s = Walk(top, std::vector<std::string>(words.begin(), words.end() - 1));
    if (s.final) return {};
    if (s.awaiting) return ValuesOf(s.awaiting->value, s, cur);
    // A lone "-" being typed counts as the start of an option here, although Walk takes a finished
    // "-" as a plain word.
    const bool option = !s.endOfOptions && !cur.empty() && cur[0] == '-';
    if (option && cur.find('=') != std::string::npos) {
        const Option* o = Find(*s.command, cur);
        const std::string prefix = cur.substr(0, cur.find('=') + 1);
        // After '=' interface names are the one kind of value offered; an unknown option or
        // another kind gives nothing.
        return o && o->value == Value::Interface ? Interfaces(prefix, cur)
                                                 : std::vector<std::string>();
    }
    if (option) return Options(s, cur);
    std::vector<std::string> out = Words(s, cur);
    // Where no plain word can come, an empty word may still become an option.
    if (cur.empty() && !s.endOfOptions && (out.empty() || !s.command->subcommands.empty())) {
        const std::vector<std::string> options = Options(s, cur);
        out.insert(out.end(), options.begin(), options.end());
    }
    return out;
}

}  // namespace cli::completion
