/*
 * Turns log entries into single lines of JSON and back, and keeps them in an append-only file.
 * Writing goes from ToLine, which builds nested objects through Object, to Writer::Append, which
 * needs a successful Open first and holds a file lock from its look at the file's end until the
 * entry is synced. Reading goes through Read, which loads the whole file, splits it at line ends
 * and hands each piece to FromLine. FindCommand and VerdictOf then search the result from its end,
 * so file order stands for age and timestamps are not compared.
 */
#include "config/command_log.h"

#include "json/json.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

namespace commandlog {
namespace {

std::string Quoted(const std::string& text) {
    return wxJSONWriter(wxJSONWRITER_NONE).Write(wxJSONValue(text));
}

// Members in the order given, each "name":value; those whose value is empty are left out.
class Object {
public:
    // An empty value has to be dropped before quoting: Quoted("") gives two quote characters,
    // which Raw would take for a value and keep.
    Object& Text(const char* name, const std::string& value) {
        return value.empty() ? *this : Raw(name, Quoted(value));
    }
    Object& Raw(const char* name, const std::string& json) {
        // Dropping "{}" as well makes a group vanish with its name when its members were all
        // empty: an entry without hostName gets no "host" member at all.
        if (json.empty() || json == "{}") return *this;
        m_text += std::string(m_text.empty() ? "" : ",") + Quoted(name) + ":" + json;
        return *this;
    }
    std::string Json() const { return "{" + m_text + "}"; }

private:
    std::string m_text;
};

// Raw with Quoted, not Text, keeps empty values here, so a field that had no value before still
// shows "before":"". An empty list gives an empty text, which Raw then leaves out.
std::string ChangesJson(const std::vector<Change>& changes) {
    if (changes.empty()) return std::string();
    std::string text = "[";
    for (const Change& c : changes)
        text += (text.size() > 1 ? "," : "") + Object()
                                                   .Raw("field", Quoted(c.field))
                                                   .Raw("before", Quoted(c.before))
                                                   .Raw("sent", Quoted(c.sent))
                                                   .Json();
    return text + "]";
}

// Follows up to four names downwards: Member(v, "event", "id") reads the id inside event. A value
// that is not a string, such as a number, reads as empty text and raises no error.
std::string Member(const wxJSONValue& v, std::string_view a, std::string_view b = {},
                   std::string_view c = {}, std::string_view d = {}) {
    const wxJSONValue* at = &v.Get(a);
    for (std::string_view k : {b, c, d})
        if (!k.empty()) at = &at->Get(k);
    return at->IsString() ? std::string(at->AsStringRef()) : std::string();
}

bool ReadFile(const std::string& path, std::string* bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A missing file leaves *bytes as the caller passed it, so Read, which passes an empty
        // string, ends up with an empty log.
        if (errno == ENOENT) return true;
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    *bytes = all.str();
    return true;
}

// Makes each missing folder of the path's parent, the last one 0700.
bool MakeFolders(const std::string& path, std::string* error) {
    // For "/a/b/log" this looks at "/a/b", then "/a", and stops at the root's slash; the folders
    // are then made on the way back, parents first. A bare file name needs no folder.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string folder = path.substr(0, slash);
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return true;
    if (!MakeFolders(folder, error)) return false;
    // EEXIST counts as success because another process may make the same folder between the stat
    // and this call.
    if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
    *error = "cannot make the folder " + folder + ": " + std::strerror(errno);
    return false;
}

// Reads errno at the time of the call, so it must run before anything else that could overwrite
// errno.
std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::string ToLine(const Entry& e) {
    const std::string event =
        Object().Text("id", e.id).Text("action", e.action).Text("outcome", e.outcome).Json();
    const std::string egress =
        e.interfaceName.empty()
            ? std::string()
            : Object().Raw("egress", Object().Raw("interface", Object().Text("name", e.interfaceName).Json()).Json()).Json();
    const std::string tarnwick = Object()
                                     .Text("gwkey", e.gwkey)
                                     .Text("gwname", e.gwname)
                                     .Raw("changes", ChangesJson(e.changes))
                                     .Text("before", e.before)
                                     .Text("origin", e.origin)
                                     .Text("entry", e.entry)
                                     .Text("verdict", e.verdict)
                                     .Text("reverts", e.reverts)
                                     .Json();
    // The line break added at the end is the only one allowed in the text. One inside a value,
    // such as the announcement in `before`, must leave Quoted escaped, or Read would split the
    // entry in two.
    return Object()
               .Text("@timestamp", e.timestamp)
               .Raw("event", event)
               .Text("message", e.message)
               .Raw("host", Object().Text("name", e.hostName).Json())
               .Raw("user", Object().Text("name", e.userName).Json())
               .Raw("observer", egress)
               .Raw("tarnwick", tarnwick)
               .Json() +
           "\n";
}

// *e stays untouched when the line does not parse as an object. A parsed line without an id also
// gives false, but by then *e holds its other members.
bool FromLine(std::string_view line, Entry* e) {
    wxJSONValue v;
    if (line.empty() || line.front() != '{' ||
        wxJSONReader(wxJSONREADER_STRICT, 1).Parse(line, &v) > 0 || !v.IsObject())
        return false;
    *e = Entry();
    e->timestamp = Member(v, "@timestamp");
    e->id = Member(v, "event", "id");
    e->action = Member(v, "event", "action");
    e->outcome = Member(v, "event", "outcome");
    e->message = Member(v, "message");
    e->hostName = Member(v, "host", "name");
    e->userName = Member(v, "user", "name");
    e->interfaceName = Member(v, "observer", "egress", "interface", "name");
    const wxJSONValue& t = v.Get("tarnwick");
    e->gwkey = Member(t, "gwkey");
    e->gwname = Member(t, "gwname");
    e->before = Member(t, "before");
    e->origin = Member(t, "origin");
    e->entry = Member(t, "entry");
    e->verdict = Member(t, "verdict");
    e->reverts = Member(t, "reverts");
    const wxJSONValue& changes = t.Get("changes");
    for (int i = 0; i < changes.Size(); ++i) {
        const wxJSONValue& c = changes.At(static_cast<std::size_t>(i));
        e->changes.push_back(Change{Member(c, "field"), Member(c, "before"), Member(c, "sent")});
    }
    return !e->id.empty();
}

std::string NewId() {
    std::random_device random;
    char text[33];
    // Each draw fills 8 digits, and the limit of 9 leaves room for the terminator, which the next
    // round overwrites. The last one lands in text[32], the array's final byte.
    for (int i = 0; i < 4; ++i)
        std::snprintf(text + 8 * i, 9, "%08x", static_cast<unsigned>(random()));
    return text;
}

std::string TimestampNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Taken from the same `now` as the seconds, so both parts belong to one moment: 1500 ms since
    // the epoch gives second 1 and ".500".
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03ldZ", ms);
    return text;
}

std::string HostName() {
    // Zero-filled and passed one byte short, so the name is terminated even if the system cuts it
    // off.
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 ? name : "";
}

std::string UserName() {
    // The password database comes before USER, which the environment can set to anything; the
    // numeric user id is the last resort.
    if (const passwd* pw = getpwuid(getuid())) return pw->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : std::to_string(getuid());
}

std::string DefaultPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/tarnwick/commands.jsonl";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/tarnwick/commands.jsonl";
    // Writer::Open turns this empty path into its error about the missing folder.
    return std::string();
}

bool Read(const std::string& path, Contents* contents, std::string* error) {
    *contents = Contents();
    std::string bytes;
    if (!ReadFile(path, &bytes, error)) return false;
    std::size_t start = 0, number = 0;
    while (start < bytes.size()) {
        // Blank lines are counted too, though they are skipped without a warning, so the numbers
        // in the warnings match the file's real lines.
        ++number;
        const std::size_t end = bytes.find('\n', start);
        const bool torn = end == std::string::npos;
        const std::string_view line(bytes.data() + start, (torn ? bytes.size() : end) - start);
        start = torn ? bytes.size() : end + 1;
        Entry entry;
        // A last line without its line end is still accepted if it parses whole; the torn warning
        // is for one that was cut inside its JSON.
        if (FromLine(line, &entry)) {
            contents->entries.push_back(std::move(entry));
        } else if (!line.empty()) {
            contents->warnings.push_back(path + ": line " + std::to_string(number) +
                                         (torn ? " is torn (no line end)" : " is no entry") +
                                         ": skipped");
        }
    }
    return true;
}

Writer::~Writer() {
    if (m_fd >= 0) close(m_fd);
}

bool Writer::Open(const std::string& path, std::string* error) {
    if (path.empty()) {
        *error = "no folder for the command log: neither XDG_STATE_HOME nor HOME is set";
        return false;
    }
    if (!MakeFolders(path, error)) return false;
    // O_APPEND puts each write at the current end even when other processes add to the file, and
    // O_NOFOLLOW refuses a path whose last part is a symbolic link. The mode counts only when the
    // file is created.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = SystemError("cannot open the command log", path);
        return false;
    }
    // The old descriptor is closed only after the new one is open, so a failed Open leaves an
    // already open log in use.
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
    m_path = path;
    return true;
}

bool Writer::Append(const Entry& entry, std::string* error) {
    if (m_fd < 0) {
        *error = "the command log is not open";
        return false;
    }
    std::string line = ToLine(entry);
    // Waits for other lock holders. The lock must come before the look at the last byte, or
    // another writer could add to the file between that look and the write.
    if (flock(m_fd, LOCK_EX) != 0) {
        *error = SystemError("cannot lock the command log", m_path);
        return false;
    }
    // A writer that died mid-line left no line end: this entry starts on a line of its own.
    struct stat st {};
    // Starts as a line end, so an empty file, or one whose last byte cannot be read, gets no extra
    // line break.
    char last = '\n';
    if (fstat(m_fd, &st) == 0 && st.st_size > 0) {
        // m_fd is write-only, so the last byte needs a second descriptor. Closing it does not
        // release the flock, which belongs to m_fd's own open file.
        const int reader = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (reader >= 0) {
            if (pread(reader, &last, 1, st.st_size - 1) != 1) last = '\n';
            close(reader);
        }
    }
    if (last != '\n') line.insert(0, 1, '\n');
    // A short write is not continued: it is reported as a failure, and the next Append closes the
    // partial line with a line break.
    const ssize_t written = write(m_fd, line.data(), line.size());
    const bool whole = written == static_cast<ssize_t>(line.size());
    // Kept at once because the unlock below can overwrite errno before the message is built.
    const int writeErrno = errno;
    const bool synced = whole && fsync(m_fd) == 0;
    flock(m_fd, LOCK_UN);
    if (synced) return true;
    errno = whole ? errno : writeErrno;
    *error = whole ? SystemError("cannot sync the command log", m_path)
                   : written < 0 ? SystemError("cannot write the command log", m_path)
                                 : "the command log " + m_path + " took only part of an entry";
    return false;
}

// The gateway filter applies to a search by id too: a matching id under another gwkey is not
// found. The pointer leads into log.entries and holds only while that vector is unchanged.
const Entry* FindCommand(const Contents& log, const std::string& id, const std::string& gwkey) {
    for (auto e = log.entries.rbegin(); e != log.entries.rend(); ++e) {
        if (!e->IsCommand() || (!gwkey.empty() && e->gwkey != gwkey)) continue;
        if (!id.empty()) {
            if (e->id == id) return &*e;
            continue;
        }
        // Checked only when looking for the newest command; a search by id returns a command even
        // if its send failed. A failure outcome with a verdict word means the command did go out,
        // so it still counts.
        const Entry* verdict = VerdictOf(log, e->id);
        // One that never left (its send failed) is no command sent.
        if (verdict && verdict->outcome == "failure" && verdict->verdict.empty()) continue;
        return &*e;
    }
    return nullptr;
}

// A command may have several verdict lines, say "silent" and later "took"; searching backwards
// returns the one written last.
const Entry* VerdictOf(const Contents& log, const std::string& id) {
    for (auto e = log.entries.rbegin(); e != log.entries.rend(); ++e)
        if (e->action == "verdict" && e->entry == id) return &*e;
    return nullptr;
}

}  // namespace commandlog
