/*
 * Follows each sent command until it is confirmed, replaced or too old, and words its verdict. Add
 * registers a command under its gateway's key, Heard passes that gateway's announcements to Judge,
 * and Tick or Conclude settles what time alone decides. m_all keeps each command ever added, while
 * m_current maps a key to the one still followed; Finish takes it out of there. Callers must act
 * on the returned statuses and call Tick by NextDeadline, since nothing here runs by itself.
 */
#include "config/command_watch.h"

#include "config/panel_model.h"

#include <ctime>
#include <utility>

namespace watch {

std::string ClockText(std::chrono::system_clock::time_point wall) {
    const std::time_t t = std::chrono::system_clock::to_time_t(wall);
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

namespace {

// Whole seconds, rounded: a wait of 1 s that the clocks measure as 999 ms says 1 s.
long long SecondsBetween(std::chrono::steady_clock::time_point from,
                         std::chrono::steady_clock::time_point to) {
    // Adding 500 before the division rounds to the nearest second: 999 ms gives 1499 / 1000 = 1,
    // and 1500 ms gives 2.
    return (std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count() + 500) / 1000;
}

std::string Who(const Command& c) {
    return c.name + " (" + c.key + ")";
}

int InterfaceCount(const wxJSONValue& record) {
    return panel::Build(record, 0).announcedInterfaces;
}

// "0.ipv4 is X" for each field still as before; "0.ipv4 is X, sent Y" for each not as sent.
std::string Fields(const Command& c, const confirmation::Check& check, bool withSent) {
    std::string text;
    // announced[i] belongs to fields[i], so the check must come from a comparison with this same
    // command's fields.
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
        if (check.announced[i] == c.fields[i].value) continue;
        text += (text.empty() ? "" : withSent ? "; " : ", ") + c.fields[i].name + " is " +
                check.announced[i] + (withSent ? ", sent " + c.fields[i].value : std::string());
    }
    return text;
}

}  // namespace

Now Now::Real() {
    return Now{std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
}

const char* VerdictWord(Verdict verdict) {
    switch (verdict) {
    case Verdict::Took: return "took";
    case Verdict::Old: return "old";
    case Verdict::Other: return "other";
    case Verdict::Silent: return "silent";
    case Verdict::Superseded: return "superseded";
    case Verdict::Waiting: break;
    }
    return "";
}

std::uint64_t CommandWatch::Add(Command command, const Now& now, std::vector<Status>* changed) {
    // Ids start at 1, which leaves 0 free for Current to mean that no command is followed.
    const std::uint64_t id = m_next++;
    const auto older = m_current.find(command.key);
    if (older != m_current.end()) {
        Followed& f = m_all.at(older->second);
        f.status.verdict = Verdict::Superseded;
        f.status.text = Who(f.command) + " was sent a newer command (" + ClockText(now.wall) + ")";
        // Must run before the new id is stored under the key. It erases the entry `older` points
        // to, so that iterator is dead from here on, while f stays valid in m_all.
        Finish(&f);
        if (changed) changed->push_back(f.status);
    }
    Followed f;
    f.status.id = id;
    f.status.sentWall = now.wall;
    f.sent = now.steady;
    f.command = std::move(command);
    // The key is read from f because `command` has been moved from.
    m_current[f.command.key] = id;
    m_all.emplace(id, std::move(f));
    return id;
}

std::vector<Status> CommandWatch::Heard(const std::string& key, const wxJSONValue& record,
                                        const Now& now) {
    std::vector<Status> changed;
    if (m_current.empty()) return changed;
    const auto found = m_current.find(key);
    if (found == m_current.end()) return changed;
    Followed& f = m_all.at(found->second);
    if (Judge(&f, record, now)) changed.push_back(f.status);
    return changed;
}

// Applies the rule to one announcement; true when the verdict's words changed.
bool CommandWatch::Judge(Followed* f, const wxJSONValue& record, const Now& now) {
    const Command& c = f->command;
    Status& s = f->status;
    // Old words and old verdict are saved before anything changes: the words decide the return
    // value, the verdict whether a confirmation counts as late.
    const std::string was = s.text;
    const bool late = s.verdict != Verdict::Waiting;
    s.heard = true;
    const confirmation::Check check = confirmation::Compare(record, c.fields);
    s.announced = check.announced;
    const int interfaces = InterfaceCount(record);
    // Comes before the field check, so a gateway that now shows 3 interfaces where 2 were known is
    // judged Other even if each sent value matches.
    if (interfaces != c.interfaceCount) {
        s.verdict = Verdict::Other;
        s.text = Who(c) + " announces other settings: " + std::to_string(interfaces) +
                 " interfaces, " + std::to_string(c.interfaceCount) + " before the command";
    } else if (check.Confirmed()) {
        s.verdict = Verdict::Took;
        s.text = Who(c) + " took the new settings (" + ClockText(now.wall);
        // Late means another verdict was given first: old settings heard at 5 s and the new ones
        // at 12 s end in "after 12 s". A first announcement that confirms leaves afterSeconds at
        // -1.
        if (late) {
            s.afterSeconds = SecondsBetween(f->sent, now.steady);
            s.text += ", after " + std::to_string(s.afterSeconds) + " s";
        }
        s.text += ")";
        // Only a confirmation ends the watch here. Old and Other stay followed, so a later
        // announcement can still turn them into Took.
        Finish(f);
    } else {
        // Old needs each field at its earlier value; one changed field, or one with no recorded
        // earlier value, makes it Other.
        bool old = true;
        for (std::size_t i = 0; i < c.fields.size(); ++i)
            old = old && i < c.before.size() && check.announced[i] == c.before[i];
        s.verdict = old ? Verdict::Old : Verdict::Other;
        s.text = Who(c) + (old ? " still announces its old settings: "
                               : " announces other settings: ") + Fields(c, check, !old);
    }
    // A repeated announcement with the same outcome gives the same words and is not reported,
    // though heard and announced were updated.
    return s.text != was;
}

std::vector<Status> CommandWatch::Tick(const Now& now) {
    std::vector<Status> changed;
    // Ended commands are collected first because Finish erases from m_current, which must not
    // happen while the loop walks it. The pointers hold, since m_all is a std::map and nothing is
    // removed from it.
    std::vector<Followed*> ended;
    for (const auto& [key, id] : m_current) {
        Followed& f = m_all.at(id);
        if (now.steady - f.sent >= WATCH_FOR) {
            ended.push_back(&f);
        } else if (!f.status.heard && f.status.verdict == Verdict::Waiting &&
                   now.steady - f.sent >= SILENT_AFTER) {
            // The command stays in m_current, so a gateway that speaks up after this can still get
            // another verdict.
            f.status.verdict = Verdict::Silent;
            f.status.text = Who(f.command) + " has not announced since the command (" +
                            std::to_string(SILENT_AFTER.count()) + " s)";
            changed.push_back(f.status);
        }
    }
    for (Followed* f : ended) {
        // Reached when no Tick came between the 30 second mark and the end of the watch; the text
        // then gives the time really waited, such as 600 s.
        if (f->status.verdict == Verdict::Waiting) {
            f->status.verdict = Verdict::Silent;
            f->status.text = Who(f->command) + " has not announced since the command (" +
                             std::to_string(SecondsBetween(f->sent, now.steady)) + " s)";
        }
        Finish(f);
        // Reported even when the words are unchanged, because done has changed.
        changed.push_back(f->status);
    }
    return changed;
}

// An unknown id gives a default Status, whose id is 0. A verdict already reached keeps its words,
// so a command that Tick called silent still says 30 s.
Status CommandWatch::Conclude(std::uint64_t id, const Now& now) {
    const auto found = m_all.find(id);
    if (found == m_all.end()) return Status();
    Followed& f = found->second;
    if (!f.status.done && f.status.verdict == Verdict::Waiting) {
        f.status.verdict = Verdict::Silent;
        f.status.text = Who(f.command) + " has not announced since the command (" +
                        std::to_string(SecondsBetween(f.sent, now.steady)) + " s)";
    }
    Finish(&f);
    return f.status;
}

void CommandWatch::Finish(Followed* f) {
    f->status.done = true;
    const auto current = m_current.find(f->command.key);
    // The id is compared because the key may already belong to a newer command: concluding command
    // 1 after command 2 replaced it must not stop the watch on 2.
    if (current != m_current.end() && current->second == f->status.id) m_current.erase(current);
}

std::chrono::steady_clock::time_point CommandWatch::NextDeadline() const {
    auto next = std::chrono::steady_clock::time_point::max();
    for (const auto& [key, id] : m_current) {
        const Followed& f = m_all.at(id);
        // Has to match Tick's own test for silence. A command sent at 0 s is due at 30 s, and once
        // it is heard or called silent, at 600 s; otherwise a past deadline would keep coming
        // back.
        const bool silentDue = !f.status.heard && f.status.verdict == Verdict::Waiting;
        const auto due = f.sent + (silentDue ? std::chrono::steady_clock::duration(SILENT_AFTER)
                                             : std::chrono::steady_clock::duration(WATCH_FOR));
        if (due < next) next = due;
    }
    return next;
}

// The pointer stays valid as long as the watch exists, but what it shows changes with later calls;
// copy the status to keep a moment's state.
const Status* CommandWatch::Find(std::uint64_t id) const {
    const auto found = m_all.find(id);
    return found == m_all.end() ? nullptr : &found->second.status;
}

const Command* CommandWatch::CommandOf(std::uint64_t id) const {
    const auto found = m_all.find(id);
    return found == m_all.end() ? nullptr : &found->second.command;
}

std::uint64_t CommandWatch::Current(const std::string& key) const {
    const auto found = m_current.find(key);
    return found == m_current.end() ? 0 : found->second;
}

}  // namespace watch
