/*
 * Works out what an nftables rule set does to one incoming IPv4 UDP datagram, by walking its rules
 * as the kernel would. Read fills the Data store from JSON, and AddListing then adds rule texts
 * and ingress devices from the plain listing, so it must come after Read. Judge takes the base
 * chains in hook and priority order and gives each to a fresh Evaluator, which answers in three
 * values. A match that cannot be told splits the walk into a way where the rule applies and one
 * where it does not. Judge combines the resulting outcomes: a chain that drops on each way settles
 * the matter, while mixed outcomes leave it open.
 */
#include "net/nft_eval.h"

#include "json/json.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace nfteval {
namespace {

enum class Tri { False, True, Unknown };

// The opposite of something not known is still not known, so a != on an unjudged value stays
// Unknown.
Tri Not(Tri t) { return t == Tri::Unknown ? t : t == Tri::True ? Tri::False : Tri::True; }

// One chain with its rules in evaluation order. A chain without a hook is entered only by a jump
// or goto from another; one with a hook is where a walk starts. The policy matters only for the
// latter.
struct Chain {
    RuleAt at;  // handle 0
    std::string hook, policy;
    std::vector<std::string> devices;  // an ingress chain's devices
    long long priority = 0;
    std::vector<wxJSONValue> rules;
    bool Base() const { return !hook.empty(); }
};

// How far a packet got, and the first rule on its way whose match could not be told.
struct Frame {
    // Points into the rule set's chain map, which must not change during a walk.
    const Chain* chain;
    // Index of the rule to judge next. It is moved on before the current rule is judged, so a
    // frame returned to goes on behind its jump.
    std::size_t next;
};

enum class Verdict { Continue, Accept, Drop, Jump, Goto, Return, Unknown };

// What one statement or rule tells the walk to do. Continue is the starting value and also stands
// for a rule that carries no verdict, such as one that just counts.
struct Step {
    Verdict verdict = Verdict::Continue;
    std::string target;  // of a jump or goto
    std::string why;
};

// The end of one way through a base chain. While the walk goes on it carries the uncertain marks,
// and Finish fills in the verdict, the decider and the reason. The first unknown match is kept
// apart from the deciding rule, because Judge may have to name either.
struct Outcome {
    Verdict verdict;  // Accept, Drop or Unknown
    RuleAt decider;
    std::string why;
    bool uncertain = false;  // an unknown match was assumed on the way
    RuleAt unknownAt;
    std::string unknownWhy;
};

// Room for the forks that unknown matches make, and for nested jumps.
constexpr int MAX_PATHS = 4096;
constexpr std::size_t MAX_DEPTH = 32;

// Position of a hook on the way in, or -1 for hooks such as forward and output, which BaseChains
// leaves out.
int HookOrder(const std::string& hook) {
    return hook == "ingress" ? 0 : hook == "prerouting" ? 1 : hook == "input" ? 2 : -1;
}

// Lookups build their keys here while Read stores chains and sets under ChainText, so both must
// give the same text, as in "ip filter INPUT".
std::string Key(const std::string& family, const std::string& table, const std::string& name) {
    return family + " " + table + " " + name;
}

std::string Str(const wxJSONValue& v) { return std::string(v.AsStringRef()); }

}  // namespace

// The parsed rule set. Chains and sets come from the JSON, texts from the listing; the keys of
// texts end in the rule's handle. Evaluators hold references and pointers into these maps while
// they run.
struct Ruleset::Data {
    std::map<std::string, Chain> chains;
    std::map<std::string, wxJSONValue> sets;  // "family table name" -> the set or map object
    std::map<std::string, std::string> texts;  // "family table chain handle" -> the rule's text
};

Ruleset::Ruleset() : m_data(std::make_unique<Data>()) {}
Ruleset::~Ruleset() = default;

namespace {

// The value a packet has for a match's left side: a number, a string, or null (not known).
// *absent: the packet has no such header at all (a TCP port of a UDP datagram).
wxJSONValue PacketValue(const wxJSONValue& left, const Packet& p, bool* absent, std::string* what) {
    *absent = false;
    if (left.Get("meta").IsObject()) {
        const std::string key = Str(left.Get("meta").Get("key"));
        *what = "meta " + key;
        // The interface is compared by name for both keys.
        if (key == "iifname" || key == "iif") return wxJSONValue(p.interface);
        if (key == "l4proto") return wxJSONValue("udp");
        if (key == "nfproto") return wxJSONValue("ipv4");
        if (key == "protocol") return wxJSONValue("ip");
        return wxJSONValue();
    }
    if (left.Get("payload").IsObject()) {
        const wxJSONValue& payload = left.Get("payload");
        const std::string protocol = Str(payload.Get("protocol"));
        const std::string field = Str(payload.Get("field"));
        *what = protocol + " " + field;
        // th is nft's protocol-neutral transport header, so its destination port is the UDP port
        // here.
        if (protocol == "udp" || protocol == "th") {
            if (field == "dport") return wxJSONValue(p.port);
            return wxJSONValue();
        }
        if (protocol == "ip") {
            if (field == "protocol") return wxJSONValue("udp");
            if (field == "version") return wxJSONValue(4);
            return wxJSONValue();
        }
        // Headers of other protocols (tcp, sctp, icmp, ip6, ...) are not in the datagram.
        if (!protocol.empty() && protocol != "ether" && protocol != "vlan") *absent = true;
        return wxJSONValue();
    }
    if (left.Get("ct").IsObject()) {
        const std::string key = Str(left.Get("ct").Get("key"));
        *what = "ct " + key;
        // Announcements only ever go one way: each is the start of a connection.
        if (key == "state") return wxJSONValue("new");
        return wxJSONValue();
    }
    *what = left.IsObject() && left.MemberCount() ? std::string(left.KeyAt(0)) : "an expression";
    return wxJSONValue();
}

// Numbers as the packet has them: protocols by name, as nft -j writes them.
bool SameValue(const wxJSONValue& want, const wxJSONValue& have) {
    // A trailing star is a wildcard: for "eth*" the first three characters are compared, so "eth0"
    // matches and "et" does not. A star behind a backslash is not treated as one.
    if (have.IsString() && want.IsString()) {
        const std::string w = Str(want), h = Str(have);
        if (!w.empty() && w.back() == '*' && (w.size() < 2 || w[w.size() - 2] != '\\'))
            return h.compare(0, w.size() - 1, w, 0, w.size() - 1) == 0;
        return w == h;
    }
    // The packet's protocols are held as names, but a rule may give them as numbers: 17 is UDP, 2
    // the IPv4 family and 0x0800 the IPv4 EtherType.
    if (have.IsString() && (want.IsInt() || want.IsUInt())) {
        const std::string h = Str(have);
        const long long n = want.AsInt64();
        return (h == "udp" && n == 17) || (h == "ipv4" && n == 2) || (h == "ip" && n == 0x0800);
    }
    if ((have.IsInt()) && (want.IsInt() || want.IsUInt())) return have.AsInt64() == want.AsInt64();
    return false;
}

// Walks one packet through one base chain and the chains reached from it. The work counters belong
// to the object and are not reset, so Judge makes a new evaluator for each base chain to give it a
// full budget.
class Evaluator {
public:
    Evaluator(const Ruleset::Data& data, const Packet& packet) : m_data(data), m_packet(packet) {}

    std::vector<Outcome> RunBase(const Chain& base) {
        std::vector<Outcome> outcomes;
        // The Unknown verdict is a placeholder; Finish overwrites it before an outcome is stored.
        Walk({Frame{&base, 0}}, Outcome{Verdict::Unknown, {}, {}, false, {}, {}}, &outcomes);
        return outcomes;
    }

private:
    // Whether one element of a set (a value, a range, a prefix) holds the value; Unknown
    // for elements this reader does not judge (concatenations, prefixes of addresses).
    Tri ElementHolds(const wxJSONValue& element, const wxJSONValue& have) const {
        // Both bounds belong to the range: 5000 to 5010 holds port 5010 but not 5011. Bounds that
        // are not integers leave the answer open.
        if (element.Get("range").IsArray() && have.IsInt()) {
            const wxJSONValue& r = element.Get("range");
            const long long v = have.AsInt64();
            if (!r.At(0).IsInt() || !r.At(1).IsInt()) return Tri::Unknown;
            return v >= r.At(0).AsInt64() && v <= r.At(1).AsInt64() ? Tri::True : Tri::False;
        }
        // An element with extras such as a timeout or comment is wrapped in an object; its value
        // sits under "val".
        if (element.Get("elem").IsObject()) return ElementHolds(element.Get("elem").Get("val"), have);
        if (element.IsObject() || element.IsArray()) return Tri::Unknown;
        return SameValue(element, have) ? Tri::True : Tri::False;
    }

    // One sure hit is enough, whatever the other elements are. Without a hit, one unjudged element
    // makes the answer Unknown, since it could have been the one; an empty set gives False.
    Tri SetHolds(const wxJSONValue& elements, const wxJSONValue& have) const {
        Tri result = Tri::False;
        for (int i = 0; i < elements.Size(); ++i) {
            const Tri t = ElementHolds(elements.At(i), have);
            if (t == Tri::True) return t;
            if (t == Tri::Unknown) result = t;
        }
        return result;
    }

    // Strips the leading @ and looks in the rule's own table, since sets are not shared between
    // tables. Gives null when there is no such set, which the callers turn into Unknown.
    const wxJSONValue* NamedSet(const RuleAt& at, std::string_view ref) const {
        const auto found = m_data.sets.find(Key(at.family, at.table, std::string(ref.substr(1))));
        return found == m_data.sets.end() ? nullptr : &found->second;
    }

    // Whether the right side of a match holds the packet's value.
    Tri Holds(const RuleAt& at, const wxJSONValue& right, const wxJSONValue& have) const {
        if (right.IsString() && right.AsStringRef().substr(0, 1) == "@") {
            const wxJSONValue* set = NamedSet(at, right.AsStringRef());
            if (!set) return Tri::Unknown;
            // The elements listed for such a set are those of one moment, so neither a hit nor a
            // miss would prove much.
            const wxJSONValue& flags = set->Get("flags");
            for (int i = 0; i < flags.Size(); ++i)
                if (flags.At(i).AsStringRef() == "dynamic" || flags.At(i).AsStringRef() == "timeout")
                    return Tri::Unknown;  // filled while packets pass
            return SetHolds(set->Get("elem"), have);
        }
        if (right.Get("set").IsArray()) return SetHolds(right.Get("set"), have);
        if (right.IsArray()) return SetHolds(right, have);
        return ElementHolds(right, have);
    }

    // Judges one match of a rule. A header the datagram lacks gives False even for !=, so "tcp
    // dport != 22" does not apply to a UDP datagram. A value that is not known gives Unknown with
    // the reason in *why.
    Tri Match(const RuleAt& at, const wxJSONValue& match, std::string* why) const {
        bool absent = false;
        std::string what;
        const wxJSONValue have = PacketValue(match.Get("left"), m_packet, &absent, &what);
        const std::string op = Str(match.Get("op"));
        if (absent) return Tri::False;  // nft adds the protocol as a match of its own
        *why = "matches on " + what;
        if (have.IsNull()) return Tri::Unknown;
        const wxJSONValue& right = match.Get("right");
        if (op == "==" || op == "in") return Holds(at, right, have);
        if (op == "!=") return Not(Holds(at, right, have));
        if ((op == "<" || op == ">" || op == "<=" || op == ">=") && have.IsInt() && right.IsInt()) {
            // The packet's value is on the left: port 5000 against "> 1024" asks whether 5000 is
            // greater, which is True.
            const long long a = have.AsInt64(), b = right.AsInt64();
            const bool r = op == "<" ? a < b : op == ">" ? a > b : op == "<=" ? a <= b : a >= b;
            return r ? Tri::True : Tri::False;
        }
        return Tri::Unknown;
    }

    // Reads a verdict from a statement. Unknown here means that the statement is no verdict: Rule
    // passes over it as a counter or log, while VerdictMap takes it as an unjudged result. A
    // reject counts as a drop but keeps its own word as the reason.
    static Step VerdictOf(const wxJSONValue& statement) {
        if (statement.IsObject() && statement.MemberCount() == 1) {
            const std::string_view name = statement.KeyAt(0);
            const wxJSONValue& body = statement.ValueAt(0);
            if (name == "accept") return Step{Verdict::Accept, {}, "accept"};
            if (name == "drop") return Step{Verdict::Drop, {}, "drop"};
            if (name == "reject") return Step{Verdict::Drop, {}, "reject"};
            if (name == "continue") return Step{Verdict::Continue, {}, {}};
            if (name == "return") return Step{Verdict::Return, {}, {}};
            if (name == "jump") return Step{Verdict::Jump, Str(body.Get("target")), "jump"};
            if (name == "goto") return Step{Verdict::Goto, Str(body.Get("target")), "goto"};
        }
        return Step{Verdict::Unknown, {}, {}};
    }

    // A vmap: the verdict of the element holding the packet's value, Continue when none does.
    Tri VerdictMap(const RuleAt& at, const wxJSONValue& vmap, Step* step, std::string* why) const {
        bool absent = false;
        std::string what;
        const wxJSONValue have = PacketValue(vmap.Get("key"), m_packet, &absent, &what);
        if (absent) return Tri::False;
        *why = "a verdict map on " + what;
        if (have.IsNull()) return Tri::Unknown;
        // An anonymous map carries its pairs inline; a named one is given as a string and looked
        // up in the table below.
        const wxJSONValue* elements = &vmap.Get("data").Get("set");
        if (vmap.Get("data").IsString()) {
            const wxJSONValue* map = NamedSet(at, vmap.Get("data").AsStringRef());
            if (!map) return Tri::Unknown;
            elements = &map->Get("elem");
        }
        for (int i = 0; i < elements->Size(); ++i) {
            const wxJSONValue& pair = elements->At(i);
            const Tri t = ElementHolds(pair.At(0), have);
            // Stops at the first unjudged element, unlike SetHolds: if that element held the
            // value, its verdict would apply instead of a later one's.
            if (t == Tri::Unknown) return t;
            if (t == Tri::True) {
                *step = VerdictOf(pair.At(1));
                return step->verdict == Verdict::Unknown ? Tri::Unknown : Tri::True;
            }
        }
        // No element holds the value. Rule then treats the whole rule as not applying, so the walk
        // goes on with the next one.
        return Tri::False;
    }

    // Statements that end a packet's way here without a verdict this reader can follow.
    static bool Diverts(std::string_view name) {
        static const char* const names[] = {"queue", "dnat", "snat", "redirect", "tproxy",
                                            "masquerade", "fwd", "dup", "xt", "synproxy"};
        return std::any_of(std::begin(names), std::end(names),
                           [name](const char* n) { return name == n; });
    }

    // One rule: whether it applies, and its step. Unknown with the reason in *why.
    Tri Rule(const RuleAt& at, const wxJSONValue& expressions, Step* step, std::string* why) const {
        // Expressions are taken from left to right, and a later False overrides an earlier
        // Unknown. With an unjudged mark match followed by "udp dport 22" and a packet to port
        // 5000, the rule does not apply, whatever the mark is.
        Tri applies = Tri::True;
        *step = Step{};
        for (int i = 0; i < expressions.Size(); ++i) {
            const wxJSONValue& e = expressions.At(i);
            if (!e.IsObject() || e.MemberCount() != 1) return Tri::Unknown;
            const std::string_view name = e.KeyAt(0);
            std::string reason;
            Tri t = Tri::True;
            if (name == "match") {
                t = Match(at, e.ValueAt(0), &reason);
            } else if (name == "vmap") {
                t = VerdictMap(at, e.ValueAt(0), step, &reason);
                if (t == Tri::False) return Tri::False;
                // The rule may still end the packet's way, but with which verdict is not known, so
                // the step has to say so.
                if (t == Tri::Unknown) *step = Step{Verdict::Unknown, {}, reason};
            } else if (name == "limit" || name == "quota" || name == "meter" || name == "set") {
                // Whether such a statement lets the packet through depends on earlier traffic,
                // which the rules do not show.
                t = Tri::Unknown;
                reason = "a " + std::string(name) + " statement";
            } else if (Diverts(name)) {
                *step = Step{Verdict::Unknown, {}, "a " + std::string(name) + " statement"};
                return applies;
            } else {
                // A statement that is neither a verdict nor listed above, such as a counter,
                // leaves t at True and so does not affect the rule.
                const Step v = VerdictOf(e);
                if (v.verdict != Verdict::Unknown) {
                    *step = v;
                    continue;
                }
            }
            if (t == Tri::False) return Tri::False;
            // Keeps the reason of the first unknown expression; later ones do not replace it.
            if (t == Tri::Unknown && applies == Tri::True) {
                applies = Tri::Unknown;
                *why = reason;
            }
        }
        return applies;
    }

    // Looks in the family and table of the calling chain, because a jump cannot leave its table.
    const Chain* Find(const Chain& from, const std::string& name) const {
        const auto found = m_data.chains.find(Key(from.at.family, from.at.table, name));
        return found == m_data.chains.end() ? nullptr : &found->second;
    }

    // Starts from the chain's place and adds the rule's handle and comment, so a finding can name
    // the rule and RuleText can find its text.
    RuleAt At(const Chain& chain, const wxJSONValue& rule) const {
        RuleAt at = chain.at;
        at.handle = rule.Get("handle").AsInt64();
        at.comment = Str(rule.Get("comment"));
        return at;
    }

    // Takes the path by value, so what is stored does not touch the state the caller still walks
    // with.
    void Finish(Outcome path, Verdict verdict, const RuleAt& at, const std::string& why,
                std::vector<Outcome>* outcomes) {
        path.verdict = verdict;
        path.decider = at;
        path.why = why;
        outcomes->push_back(path);
    }

    // Follows the packet from the frames on; each unknown match forks the way in two.
    void Walk(std::vector<Frame> stack, Outcome path, std::vector<Outcome>* outcomes) {
        // The stack and path are copies, which lets a fork walk on without disturbing the way it
        // left. An empty stack is not reached in normal running: the base frame is popped by
        // nothing here, and its end returns through Finish.
        while (!stack.empty()) {
            // Counts turns of this loop over all forks, not ways: after 4096 * 16 = 65536 turns
            // the walk gives up with Unknown. This also ends chains that keep sending the packet
            // round by goto.
            if (++m_paths > MAX_PATHS * 16)
                return Finish(path, Verdict::Unknown, stack.front().chain->at, "too many ways", outcomes);
            Frame& frame = stack.back();
            const Chain& chain = *frame.chain;
            // At the end of a called chain the packet goes back behind the jump. At the end of the
            // base chain the policy decides, and a base chain without one accepts.
            if (frame.next >= chain.rules.size()) {
                if (stack.size() > 1) {
                    stack.pop_back();
                    continue;
                }
                const Verdict v = chain.policy == "drop" ? Verdict::Drop : Verdict::Accept;
                return Finish(path, v, chain.at, "policy " + (chain.policy.empty() ? "accept" : chain.policy), outcomes);
            }
            const wxJSONValue& rule = chain.rules[frame.next++];
            const RuleAt at = At(chain, rule);
            Step step;
            std::string why;
            const Tri applies = Rule(at, rule.Get("expr"), &step, &why);
            if (applies == Tri::False || (applies == Tri::True && step.verdict == Verdict::Continue))
                continue;
            if (applies == Tri::Unknown) {
                // The packet goes on to the next rule whether or not this one applies, so no fork
                // is needed.
                if (step.verdict == Verdict::Continue) continue;  // a counter or log behind a match
                if (++m_forks > MAX_PATHS)
                    return Finish(path, Verdict::Unknown, at, why, outcomes);
                Outcome assumed = path;
                // The first assumption is the one to report, since later unknowns were reached
                // only after it.
                if (!assumed.uncertain) {
                    assumed.uncertain = true;
                    assumed.unknownAt = at;
                    assumed.unknownWhy = why;
                }
                // The copy walks to its end first, so its outcomes come before those of the way on
                // which the rule applies. Both are marked uncertain, as each rests on a guess.
                Walk(stack, assumed, outcomes);  // the way on which it does not apply
                path = assumed;
            }
            if (!Follow(&stack, step, at, &path, outcomes)) return;
        }
    }

    // Takes a rule's step on the stack; false once the way is decided.
    bool Follow(std::vector<Frame>* stack, const Step& step, const RuleAt& at, Outcome* path,
                std::vector<Outcome>* outcomes) {
        switch (step.verdict) {
            case Verdict::Accept:
            case Verdict::Drop:
                Finish(*path, step.verdict, at, step.why, outcomes);
                return false;
            case Verdict::Unknown:
                Finish(*path, Verdict::Unknown, at, step.why, outcomes);
                return false;
            case Verdict::Return:
                // Return in the base chain has no caller to go back to. Moving to the end of the
                // rules makes the policy decide on the next turn.
                if (stack->size() == 1) stack->back().next = stack->back().chain->rules.size();
                else stack->pop_back();
                return true;
            case Verdict::Jump:
            case Verdict::Goto: {
                // Looked up before the stack changes, because a goto may pop the frame that tells
                // the table.
                const Chain* target = Find(*stack->back().chain, step.target);
                // The size is tested before the push, so a stack holds at most 33 frames. The
                // limit also ends chains that jump to each other in a circle.
                if (!target || stack->size() > MAX_DEPTH) {
                    Finish(*path, Verdict::Unknown, at, "a " + step.why + " to an unknown chain", outcomes);
                    return false;
                }
                // A goto from a called chain replaces its frame, so the target returns to the
                // caller of that chain. The base frame has to stay for its policy; it is moved to
                // its end instead, so that its remaining rules are skipped.
                if (step.verdict == Verdict::Goto && stack->size() > 1) stack->pop_back();
                else if (step.verdict == Verdict::Goto) stack->back().next = stack->back().chain->rules.size();
                stack->push_back(Frame{target, 0});
                return true;
            }
            case Verdict::Continue:
                return true;
        }
        return true;
    }

    // Both are references, so the rule set and the packet must outlive the evaluator.
    const Ruleset::Data& m_data;
    const Packet& m_packet;
    int m_forks = 0;
    int m_paths = 0;
};

// The base chains an IPv4 datagram arriving on the interface passes, in order.
std::vector<const Chain*> BaseChains(const Ruleset::Data& data, const std::string& interface) {
    std::vector<const Chain*> bases;
    for (const auto& [key, chain] : data.chains) {
        const std::string& family = chain.at.family;
        // Regular chains are left out because they see a packet only through a jump, and hooks off
        // the incoming way because this datagram does not pass them.
        if (!chain.Base() || HookOrder(chain.hook) < 0) continue;
        if (family != "ip" && family != "inet" && family != "netdev") continue;
        if (family == "netdev" && chain.hook != "ingress") continue;
        // An ingress chain whose devices are not known is taken as one on every interface.
        if (chain.hook == "ingress" && !chain.devices.empty() &&
            std::find(chain.devices.begin(), chain.devices.end(), interface) == chain.devices.end())
            continue;
        bases.push_back(&chain);
    }
    // The hook comes first and the priority second, lower first: prerouting at 100 still runs
    // before input at -10. Equal ones keep the order of the map's keys.
    std::stable_sort(bases.begin(), bases.end(), [](const Chain* a, const Chain* b) {
        const int ha = HookOrder(a->hook), hb = HookOrder(b->hook);
        return ha != hb ? ha < hb : a->priority < b->priority;
    });
    return bases;
}

// The name of the chain sits under different keys: "name" in a chain or set object, "chain" in a
// rule. For a set, the chain field then holds the set's name.
RuleAt Place(const wxJSONValue& object, const char* nameKey) {
    RuleAt at;
    at.family = Str(object.Get("family"));
    at.table = Str(object.Get("table"));
    at.chain = Str(object.Get(nameKey));
    return at;
}

void AddChain(const wxJSONValue& c, Ruleset::Data* data) {
    Chain chain;
    chain.at = Place(c, "name");
    chain.hook = Str(c.Get("hook"));
    chain.policy = Str(c.Get("policy"));
    chain.priority = c.Get("prio").AsInt64();
    // A single device is given as a string, several as an array; the next line takes the array.
    if (c.Get("dev").IsString()) chain.devices.push_back(Str(c.Get("dev")));
    for (int i = 0; i < c.Get("dev").Size(); ++i) chain.devices.push_back(Str(c.Get("dev").At(i)));
    data->chains[chain.at.ChainText()] = std::move(chain);
}

}  // namespace

bool Ruleset::Read(std::string_view json, std::string* error) {
    wxJSONValue root;
    wxJSONReader reader(wxJSONREADER_STRICT);
    // On failure the store is left as it was, so an earlier rule set stays in force.
    if (reader.Parse(json, &root) > 0 || !root.Get("nftables").IsArray()) {
        *error = "not the JSON of an nftables rule set";
        return false;
    }
    *m_data = Data{};
    const wxJSONValue& items = root.Get("nftables");
    // A dormant table's chains see no packet.
    std::vector<std::string> dormant;
    // Dormant tables are collected in a pass of their own, so the next pass does not depend on
    // tables being listed before their chains.
    for (int i = 0; i < items.Size(); ++i) {
        const wxJSONValue& table = items.At(i).Get("table");
        const wxJSONValue& flags = table.Get("flags");  // one flag, or an array of them
        bool asleep = flags.AsStringRef() == "dormant";
        for (int f = 0; f < flags.Size(); ++f) asleep = asleep || flags.At(f).AsStringRef() == "dormant";
        if (asleep) dormant.push_back(Str(table.Get("family")) + " " + Str(table.Get("name")));
    }
    for (int i = 0; i < items.Size(); ++i) {
        const wxJSONValue& item = items.At(i);
        const wxJSONValue& chain = item.Get("chain");
        if (chain.IsObject() &&
            std::find(dormant.begin(), dormant.end(),
                      Str(chain.Get("family")) + " " + Str(chain.Get("table"))) == dormant.end())
            AddChain(chain, m_data.get());
        // Sets and maps share one store, as a rule refers to both by @name within its table.
        for (const char* kind : {"set", "map"})
            if (item.Get(kind).IsObject()) {
                const wxJSONValue& set = item.Get(kind);
                m_data->sets[Place(set, "name").ChainText()] = set;
            }
    }
    // Rules come last because their chain must already be stored. Those of a dormant table find no
    // chain and fall away; the rest keep the order of the array, which is the order of evaluation.
    for (int i = 0; i < items.Size(); ++i) {
        const wxJSONValue& rule = items.At(i).Get("rule");
        if (!rule.IsObject()) continue;
        const auto chain = m_data->chains.find(Place(rule, "chain").ChainText());
        if (chain != m_data->chains.end()) chain->second.rules.push_back(rule);
    }
    return true;
}

// Removes whole tables: one chain for which managed says yes takes the other chains of its table
// with it. The tables are collected first, so managed sees the chains before anything is erased.
void Ruleset::LeaveOut(const std::function<bool(const RuleAt& chain)>& managed) {
    std::vector<std::string> tables;
    for (const auto& [key, chain] : m_data->chains)
        if (managed(chain.at)) tables.push_back(chain.at.family + " " + chain.at.table + " ");
    for (auto c = m_data->chains.begin(); c != m_data->chains.end();) {
        const bool left = std::any_of(tables.begin(), tables.end(), [&c](const std::string& t) {
            // The stored prefix ends in a space, so "ip nat " does not also catch a table called
            // nat2.
            return c->first.compare(0, t.size(), t) == 0;
        });
        c = left ? m_data->chains.erase(c) : std::next(c);
    }
}

// An accept in one base chain does not end the search, since a later chain can still drop the
// packet. A sure drop returns at once, even after an earlier chain left doubt. Otherwise the first
// doubt found is the answer, and without one the default Judgement is returned.
Judgement Ruleset::Judge(const Packet& packet) const {
    Judgement result;
    bool unsure = false;
    for (const Chain* base : BaseChains(*m_data, packet.interface)) {
        Evaluator evaluator(*m_data, packet);
        const std::vector<Outcome> outcomes = evaluator.RunBase(*base);
        // all_of is true for an empty list, hence the extra test for outcomes before it is used.
        const bool allDrop = std::all_of(outcomes.begin(), outcomes.end(),
                                         [](const Outcome& o) { return o.verdict == Verdict::Drop; });
        // The drop is sure for the chain, but whether the chain sits on this interface is not, so
        // it counts as a doubt and the later chains are still judged.
        if (allDrop && !outcomes.empty() && base->hook == "ingress" && base->devices.empty()) {
            if (!unsure) result = Judgement{Answer::CannotTell, outcomes.back().decider, base->at,
                                            "an ingress chain on devices not listed", {}, false};
            unsure = true;
            continue;
        }
        if (allDrop && !outcomes.empty()) {
            // Decided whatever came before: report the way on which nothing was assumed.
            const auto sure = std::find_if(outcomes.begin(), outcomes.end(),
                                           [](const Outcome& o) { return !o.uncertain; });
            const Outcome& o = sure != outcomes.end() ? *sure : outcomes.back();
            return Judgement{Answer::Dropped, o.decider, base->at, o.why, {}, false};
        }
        for (const Outcome& o : outcomes) {
            if (unsure || o.verdict == Verdict::Accept) continue;
            unsure = true;
            // Chooses the rule to name. If the way ended at something unjudged, that is the
            // decider; if it ended in a drop after an assumption, it is the rule that was assumed
            // about. With an unjudged "accept" rule and policy drop, the accept rule is named and
            // the policy becomes the dropper.
            const bool byVerdict = o.verdict == Verdict::Unknown;
            result = Judgement{Answer::CannotTell, byVerdict || !o.uncertain ? o.decider : o.unknownAt,
                               base->at, byVerdict || !o.uncertain ? o.why : o.unknownWhy, {}, false};
            result.dropped = o.verdict == Verdict::Drop && o.uncertain;
            if (result.dropped) result.dropper = o.decider;
        }
    }
    return result;
}

namespace {

// "device \"lo\"" or "devices = { \"eth0\", \"eth1\" }" of a chain's type line.
std::vector<std::string> Devices(const std::string& line) {
    std::vector<std::string> devices;
    const std::size_t at = line.find(" device");
    if (at == std::string::npos) return devices;
    const std::size_t end = line.find(" priority", at);
    std::string word;
    bool quoted = false;
    // Starting 7 characters on, the length of " device", skips the keyword and the s of "devices".
    // In 'device "lo" priority 0' the quotes only switch quoted, l and o build the word, and the
    // closing quote just before " priority" stores "lo".
    for (std::size_t i = line.find_first_of(" =", at + 7); i < end && i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') quoted = !quoted;
        else if (quoted || (c != ' ' && c != ',' && c != '{' && c != '}' && c != '=')) word += c;
        if ((!quoted && (c == ' ' || c == ',' || c == '}')) || i + 1 == end) {
            if (!word.empty()) devices.push_back(word);
            word.clear();
        }
    }
    // Without a priority on the line, the loop ends at the line's end with the last word still
    // open.
    if (!word.empty()) devices.push_back(word);
    return devices;
}

}  // namespace

void Ruleset::AddListing(std::string_view listing) {
    std::istringstream lines{std::string(listing)};
    std::string line, table, chain;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string first, second, third;
        in >> first >> second >> third;
        // The listing is read line by line, and these two remember where it stands: "table ip
        // filter {" gives "ip filter", and a later "chain INPUT {" completes the key.
        if (first == "table") table = second + " " + third;
        if (first == "chain") chain = second;
        // Fills in devices only where the JSON gave none; an empty list would make Judge answer
        // with a doubt.
        if (first == "type" && line.find("hook ingress") != std::string::npos) {
            const auto found = m_data->chains.find(table + " " + chain);
            if (found != m_data->chains.end() && found->second.devices.empty())
                found->second.devices = Devices(line);
        }
        // Searched from the end because a rule's own comment could contain the same words.
        const std::size_t mark = line.rfind(" # handle ");
        if (mark == std::string::npos || first == "table" || first == "chain" || first == "set" ||
            first == "map" || first == "type")
            continue;
        std::string text = line.substr(0, mark);
        text.erase(0, text.find_first_not_of(" \t"));
        // The marker is 10 characters long, so what follows it is the handle: a rule with handle 7
        // is stored under "ip filter INPUT 7", the key RuleText asks for.
        m_data->texts[table + " " + chain + " " + line.substr(mark + 10)] = text;
    }
}

// Gives an empty text when AddListing has not supplied the rule, so a caller must be ready for
// that.
std::string Ruleset::RuleText(const RuleAt& at) const {
    const auto found = m_data->texts.find(at.ChainText() + " " + std::to_string(at.handle));
    return found == m_data->texts.end() ? std::string() : found->second;
}

}  // namespace nfteval
