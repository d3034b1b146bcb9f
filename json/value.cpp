// wxJSONValue: construction, access, and the tree walks (copy, destroy, compare), all
// iterative so that no nesting depth can overflow the call stack.
#include "json/value_impl.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

using json::detail::ArrayBlock;
using json::detail::ObjectBlock;
using A = wxJSONAccess;

namespace {

// Lookups that miss hand out a reference to this one shared null. It is const and outlives its
// callers, and since Get and At on a null give it back again, chained lookups such as
// Get("a").Get("b") need no checks between.
const wxJSONValue nullValue;

/// Containers waiting to be freed; children are detached onto it instead of recursing.
struct PendingFree {
    // The type picks how p is released: a string's bytes, an array block or an object block.
    std::uint8_t type;
    void* p;
};

// A child string is freed at once, or with deferStrings put with the containers.
template <typename Pending>
void Detach(wxJSONValue& child, std::vector<Pending>& pending, bool deferStrings) {
    std::uint8_t type = A::Type(child);
    if (!A::HasHeap(child)) return;
    if (type == wxJSONTYPE_STRING && !deferStrings)
        A::FreeString(A::Heap(child));
    else
        pending.push_back({type, A::Heap(child)});
    // The child must be null before its block goes, because Block::Free runs no destructors and
    // the heap pointer now belongs to the list or is already freed.
    A::Clear(child);
}

// Frees one block after detaching its direct children, so depth costs list entries and not stack
// frames. It is a template because Release and json::Freer keep lists of different entry types.
template <typename Pending>
void FreeOne(Pending node, std::vector<Pending>& pending, bool deferStrings = false) {
    // Strings arrive here from the Freer; Release frees a lone string itself and lets Detach free
    // child strings at once.
    if (node.type == wxJSONTYPE_STRING) {
        A::FreeString(node.p);
    } else if (node.type == wxJSONTYPE_ARRAY) {
        auto* block = static_cast<ArrayBlock*>(node.p);
        for (std::uint32_t i = 0; i < block->size; ++i) Detach(block->Items()[i], pending, deferStrings);
        ArrayBlock::Free(block);
    } else {
        auto* block = static_cast<ObjectBlock*>(node.p);
        for (std::uint32_t i = 0; i < block->size; ++i) {
            wxJSONValue::Member& m = block->Items()[i];
            Detach(m.value, pending, deferStrings);
            Detach(m.key, pending, deferStrings);
        }
        ObjectBlock::Free(block);
    }
}

// Returns a block with room for at least one more item, taking nullptr as an empty one. When it
// has to grow, the old block is freed, so the caller must store the result, and references to the
// old items are dead.
template <typename T>
json::detail::Block<T>* Grow(json::detail::Block<T>* block) {
    std::uint32_t size = block ? block->size : 0;
    std::uint32_t capacity = block ? block->capacity : 0;
    if (size < capacity) return block;
    // From nothing the capacity goes 4, 8, 16. A copied block starts with exactly its size, so one
    // of 3 items grows to 4 and one of 5 to 10.
    auto* bigger = json::detail::Block<T>::Create(capacity < 4 ? 4 : capacity * 2);
    for (std::uint32_t i = 0; i < size; ++i) {
        new (&bigger->Items()[i]) T(std::move(block->Items()[i]));
        block->Items()[i].~T();
    }
    bigger->size = size;
    if (block) json::detail::Block<T>::Free(block);
    return bigger;
}

// Both pointers lead into blocks that keep their place during the copy: the source is not changed,
// and each target block is created at its full size and not grown.
struct CopyTask {
    const wxJSONValue* from;
    wxJSONValue* to;
};

/// Copies one level: scalars and strings now, containers' children queued as tasks.
void CopyOne(const wxJSONValue& from, wxJSONValue& to, std::vector<CopyTask>& tasks) {
    std::uint8_t type = A::Type(from);
    if (!A::HasHeap(from)) {
        // This also covers inline strings and empty containers, whose pointer is null, so the
        // branches below have a real block to read.
        A::CopyScalar(to, from);
    } else if (type == wxJSONTYPE_STRING) {
        A::SetString(to, A::String(from));
    } else if (type == wxJSONTYPE_ARRAY) {
        const ArrayBlock* src = A::Array(from);
        ArrayBlock* dst = ArrayBlock::Create(src->size);
        A::Adopt(to, type, dst);
        for (std::uint32_t i = 0; i < src->size; ++i) {
            new (&dst->Items()[i]) wxJSONValue();
            // The count rises after the item is constructed, so the block does not claim a slot
            // that holds no value yet.
            dst->size = i + 1;
            tasks.push_back({&src->Items()[i], &dst->Items()[i]});
        }
    } else {
        const ObjectBlock* src = A::Object(from);
        ObjectBlock* dst = ObjectBlock::Create(src->size);
        A::Adopt(to, type, dst);
        for (std::uint32_t i = 0; i < src->size; ++i) {
            // A key is a string and can be copied on the spot; the value may be a container, so it
            // waits as a task.
            A::CopyString((new (&dst->Items()[i]) wxJSONValue::Member())->key, src->Items()[i].key);
            dst->size = i + 1;
            tasks.push_back({&src->Items()[i].value, &dst->Items()[i].value});
        }
    }
}

// Expects to to be null. For [1,[2,3]] the first CopyOne makes two null slots and queues two
// tasks; the inner array is taken first, queues its own two, and then 3, 2 and 1 are filled in.
// The order does not matter, as each task knows its slot.
void CopyTree(const wxJSONValue& from, wxJSONValue& to) {
    std::vector<CopyTask> tasks;
    CopyOne(from, to, tasks);
    while (!tasks.empty()) {
        // The task is copied out before the pop, because CopyOne pushes onto the same vector and
        // may move its storage.
        CopyTask t = tasks.back();
        tasks.pop_back();
        CopyOne(*t.from, *t.to, tasks);
    }
}

struct ComparePair {
    const wxJSONValue* a;
    const wxJSONValue* b;
};

/// Compares one level; containers' children are queued as pairs.
bool CompareOne(const wxJSONValue& a, const wxJSONValue& b, std::vector<ComparePair>& pairs);

// Expects both values to have the same type, which CompareOne has checked.
bool CompareScalars(const wxJSONValue& a, const wxJSONValue& b) {
    switch (A::Type(a)) {
        case wxJSONTYPE_NULL: return true;
        case wxJSONTYPE_BOOL: return A::Bool(a) == A::Bool(b);
        case wxJSONTYPE_INT: return A::Int(a) == A::Int(b);
        case wxJSONTYPE_UINT: return A::UInt(a) == A::UInt(b);
        case wxJSONTYPE_DOUBLE: {
            double x = A::Double(a), y = A::Double(b);
            // Two NaNs count as equal, unlike with plain ==, so a copy of a value holding NaN
            // still equals it. 0.0 and -0.0 are equal too.
            return x == y || (x != x && y != y);
        }
        default: return a.AsStringRef() == b.AsStringRef();
    }
}

// Members are matched by key, not by place: {"a":1,"b":2} equals {"b":2,"a":1}. The values are
// queued and not compared here.
bool CompareObjects(const wxJSONValue& a, const wxJSONValue& b, std::vector<ComparePair>& pairs) {
    std::size_t n = a.MemberCount();
    if (n != b.MemberCount()) return false;
    // With up to 16 members the nested scan makes at most 256 key comparisons, and no hash map has
    // to be built.
    if (n <= 16) {
        for (std::size_t i = 0; i < n; ++i) {
            std::string_view key = a.KeyAt(i);
            std::size_t j = 0;
            while (j < n && b.KeyAt(j) != key) ++j;
            if (j == n) return false;
            pairs.push_back({&a.ValueAt(i), &b.ValueAt(j)});
        }
        return true;
    }
    std::unordered_map<std::string_view, std::size_t> index;
    // The map's keys are views into b, which stays unchanged meanwhile. emplace keeps the first of
    // equal keys, the same one the scan above would find.
    for (std::size_t j = 0; j < n; ++j) index.emplace(b.KeyAt(j), j);
    for (std::size_t i = 0; i < n; ++i) {
        auto it = index.find(a.KeyAt(i));
        if (it == index.end()) return false;
        pairs.push_back({&a.ValueAt(i), &b.ValueAt(it->second)});
    }
    return true;
}

bool CompareOne(const wxJSONValue& a, const wxJSONValue& b, std::vector<ComparePair>& pairs) {
    if (a.GetType() != b.GetType()) return false;
    if (a.IsObject()) return CompareObjects(a, b, pairs);
    if (!a.IsArray()) return CompareScalars(a, b);
    std::size_t n = static_cast<std::size_t>(a.Size());
    if (n != static_cast<std::size_t>(b.Size())) return false;
    for (std::size_t i = 0; i < n; ++i) pairs.push_back({&a.At(i), &b.At(i)});
    return true;
}

}  // namespace

// Writes no terminating zero, so callers must use the returned length. 0.5 gives "0.5" and
// 1234567890123.0 gives "1.23456789e+12". The longest finite form has 17 characters: sign, digit,
// point, nine decimals and a four- or five-character exponent.
int json::detail::FormatDouble(double d, char* buf) noexcept {
    if (d != d) {
        const char* text = std::signbit(d) ? "-nan" : "nan";
        std::size_t len = std::strlen(text);
        std::memcpy(buf, text, len);
        return static_cast<int>(len);
    }
    auto result = std::to_chars(buf, buf + 31, d, std::chars_format::general, 10);
    return static_cast<int>(result.ptr - buf);
}

wxJSONValue::wxJSONValue(bool b) noexcept : m_type(wxJSONTYPE_BOOL) { m_data.b = b; }
wxJSONValue::wxJSONValue(int i) noexcept : m_type(wxJSONTYPE_INT) { m_data.i = i; }
wxJSONValue::wxJSONValue(std::int64_t i) noexcept : m_type(wxJSONTYPE_INT) { m_data.i = i; }
// A number that fits a signed 64-bit integer is stored as INT, so 5 has the same form whichever
// integer constructor made it. 9223372036854775808, one past the signed maximum, becomes UINT.
wxJSONValue::wxJSONValue(std::uint64_t u) noexcept {
    bool fits = u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    m_type = fits ? wxJSONTYPE_INT : wxJSONTYPE_UINT;
    // Right for INT as well: up to the signed maximum both readings of the bits give the same
    // number.
    m_data.u = u;
}
wxJSONValue::wxJSONValue(double d) noexcept : m_type(wxJSONTYPE_DOUBLE) { m_data.d = d; }
// A null pointer gives an empty string, not a null value.
wxJSONValue::wxJSONValue(const char* utf8) : wxJSONValue(std::string_view(utf8 ? utf8 : "")) {}
wxJSONValue::wxJSONValue(std::string_view utf8) { A::SetString(*this, utf8); }
wxJSONValue::wxJSONValue(const std::string& utf8) : wxJSONValue(std::string_view(utf8)) {}
// The bytes are copied even from an rvalue, since a value keeps them inline or in a block of its
// own.
wxJSONValue::wxJSONValue(std::string&& utf8) : wxJSONValue(std::string_view(utf8)) {}

// Nothing is allocated here; the first block comes from Grow when operator[] adds an item.
wxJSONValue wxJSONValue::Array() {
    wxJSONValue v;
    v.m_type = wxJSONTYPE_ARRAY;
    v.m_data.p = nullptr;
    return v;
}

wxJSONValue wxJSONValue::Object() {
    wxJSONValue v;
    v.m_type = wxJSONTYPE_OBJECT;
    v.m_data.p = nullptr;
    return v;
}

wxJSONValue::wxJSONValue(const wxJSONValue& other) { CopyTree(other, *this); }

wxJSONValue& wxJSONValue::operator=(const wxJSONValue& other) {
    if (this != &other) {
        // Copying first keeps this value intact if the copy throws, and lets other be a part of
        // this value, as in v = v.Get("a").
        wxJSONValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// For v = std::move(v["a"]) the child's payload goes to taken, the child is left null, the rest of
// the tree is freed, and the payload then becomes v's own.
wxJSONValue& wxJSONValue::operator=(wxJSONValue&& other) noexcept {
    if (this != &other) {
        // other may live inside this value: take it out before releasing.
        wxJSONValue taken;
        A::Steal(taken, other);
        Release();
        A::Steal(*this, taken);
    }
    return *this;
}

// Leaves the value null with a null pointer, which operator[] relies on when it turns the value
// into an empty container. A lone string takes the short way, without a list.
void wxJSONValue::Release() noexcept {
    if (m_type == wxJSONTYPE_STRING && A::HasHeap(*this)) {
        A::FreeString(m_data.p);
    } else if (A::HasHeap(*this)) {
        std::vector<PendingFree> pending;
        FreeOne({m_type, m_data.p}, pending);
        while (!pending.empty()) {
            PendingFree node = pending.back();
            pending.pop_back();
            FreeOne(node, pending);
        }
    }
    A::Clear(*this);
}

namespace {

// Asks for a block of the tree: a string's first cache line, and the first lines of an array
// or object, whose size is not known before they come (past its end, a prefetch reads
// nothing that matters and never faults).
void Prefetch(std::uint8_t type, const void* p) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    // Six steps of 64 bytes span 384 bytes: the 8-byte block header and about 23 array values or
    // 11 members.
    const int lines = type == wxJSONTYPE_STRING ? 1 : 6;
    for (int i = 0; i < lines; ++i) __builtin_prefetch(static_cast<const char*>(p) + 64 * i);
#else
    (void)type;
    (void)p;
#endif
}

}  // namespace

// Frees whatever is still waiting, level by level.
json::Freer::~Freer() {
    while (!Empty()) Step();
}

// Takes the payload over and leaves *value null at once; the memory itself is freed by later
// Steps.
void json::Freer::Add(wxJSONValue* value) noexcept {
    if (A::HasHeap(*value)) {
        Prefetch(A::Type(*value), A::Heap(*value));
        m_next.push_back({A::Type(*value), A::Heap(*value)});
    }
    A::Clear(*value);
}

// Added to an idle Freer, a root is merely moved from m_next to m_now by the first Step. The
// second frees its block and queues its children, and the third frees those, so each block has one
// Step between prefetch and use.
void json::Freer::Step() noexcept {
    // What was asked for one Step ago has come by now; its children are asked for next.
    for (const Block& block : m_now) {
        m_children.clear();
        // Strings are deferred too, so that their blocks are also prefetched before they are
        // freed.
        FreeOne(block, m_children, true);
        for (const Block& child : m_children) {
            Prefetch(child.type, child.p);
            m_next.push_back(child);
        }
    }
    m_now.swap(m_next);
    // After the swap m_next holds entries already freed; they must go, or a later Step would free
    // them again.
    m_next.clear();
}

// Finds the member or appends it with a null value, so even a lookup can change the object, and a
// value of another type is dropped for an empty object. Adding a member may move the block and end
// earlier references; Get reads without inserting.
wxJSONValue& wxJSONValue::operator[](std::string_view key) {
    if (m_type != wxJSONTYPE_OBJECT) {
        Release();
        m_type = wxJSONTYPE_OBJECT;
    }
    auto* block = static_cast<ObjectBlock*>(m_data.p);
    std::uint32_t size = block ? block->size : 0;
    for (std::uint32_t i = 0; i < size; ++i)
        if (A::String(block->Items()[i].key) == key) return block->Items()[i].value;
    block = Grow(block);
    m_data.p = block;
    A::SetString((new (&block->Items()[size]) Member())->key, key);
    // Counted once the key is set: if copying the key throws, the object still shows its former
    // members.
    block->size = size + 1;
    return block->Items()[size].value;
}

// Extends the array up to index with nulls: [2] on an empty array leaves three null items. As with
// keys, another type is replaced, and growth ends earlier references.
wxJSONValue& wxJSONValue::operator[](std::size_t index) {
    if (m_type != wxJSONTYPE_ARRAY) {
        Release();
        m_type = wxJSONTYPE_ARRAY;
    }
    auto* block = static_cast<ArrayBlock*>(m_data.p);
    while (!block || block->size <= index) {
        block = Grow(block);
        // Stored on each round, since Grow may just have freed the block m_data.p pointed to.
        m_data.p = block;
        new (&block->Items()[block->size]) wxJSONValue();
        ++block->size;
    }
    return block->Items()[index];
}

// A missing key and a member holding null look the same to the caller. The scan is linear and
// returns the first match.
const wxJSONValue& wxJSONValue::Get(std::string_view key) const noexcept {
    if (m_type != wxJSONTYPE_OBJECT || !m_data.p) return nullValue;
    const auto* block = static_cast<const ObjectBlock*>(m_data.p);
    for (std::uint32_t i = 0; i < block->size; ++i)
        if (A::String(block->Items()[i].key) == key) return block->Items()[i].value;
    return nullValue;
}

const wxJSONValue& wxJSONValue::At(std::size_t index) const noexcept {
    if (m_type != wxJSONTYPE_ARRAY || !m_data.p) return nullValue;
    const auto* block = static_cast<const ArrayBlock*>(m_data.p);
    return index < block->size ? block->Items()[index] : nullValue;
}

// -1 tells a scalar from an empty container, which gives 0; a string gives -1 too, not its length.
int wxJSONValue::Size() const noexcept {
    if (m_type != wxJSONTYPE_ARRAY && m_type != wxJSONTYPE_OBJECT) return -1;
    // Both block kinds start with the same count.
    return m_data.p ? static_cast<int>(static_cast<const ArrayBlock*>(m_data.p)->size) : 0;
}

std::string wxJSONValue::AsString() const {
    char buf[32];
    switch (m_type) {
        case wxJSONTYPE_NULL: return "null";
        case wxJSONTYPE_BOOL: return m_data.b ? "true" : "false";
        case wxJSONTYPE_INT: return std::to_string(m_data.i);
        case wxJSONTYPE_UINT: return std::to_string(m_data.u);
        // Both arguments are evaluated before the constructor reads buf, so the text is in place
        // by then.
        case wxJSONTYPE_DOUBLE: return std::string(buf, json::detail::FormatDouble(m_data.d, buf));
        case wxJSONTYPE_STRING: return std::string(A::String(*this));
        case wxJSONTYPE_ARRAY: return "[" + std::to_string(Size()) + "]";
        default: return "{" + std::to_string(Size()) + "}";
    }
}

bool wxJSONValue::AsBool() const noexcept { return m_type == wxJSONTYPE_BOOL && m_data.b; }

// Doubles give 0 and are not converted. A UINT is above the signed maximum, so its bits read as a
// negative number: 9223372036854775808 comes back as the lowest int64.
std::int64_t wxJSONValue::AsInt64() const noexcept {
    return m_type == wxJSONTYPE_INT || m_type == wxJSONTYPE_UINT ? m_data.i : 0;
}

// The bits of a negative INT are read unsigned: -1 gives 18446744073709551615.
std::uint64_t wxJSONValue::AsUInt64() const noexcept {
    return m_type == wxJSONTYPE_INT || m_type == wxJSONTYPE_UINT ? m_data.u : 0;
}

// Integers beyond 2^53 may be rounded: 9007199254740993 gives 9007199254740992.
double wxJSONValue::AsDouble() const noexcept {
    switch (m_type) {
        case wxJSONTYPE_INT: return static_cast<double>(m_data.i);
        case wxJSONTYPE_UINT: return static_cast<double>(m_data.u);
        case wxJSONTYPE_DOUBLE: return m_data.d;
        default: return 0;
    }
}

// The view points into the value itself for an inline string, or into its heap block, so it ends
// when the value is changed or destroyed. An empty view may mean an empty string or another type.
std::string_view wxJSONValue::AsStringRef() const noexcept {
    return m_type == wxJSONTYPE_STRING ? A::String(*this) : std::string_view();
}

// A count above 0 proves an object with a block, which lets KeyAt and ValueAt check just the index
// before reading m_data.p.
std::size_t wxJSONValue::MemberCount() const noexcept {
    return m_type == wxJSONTYPE_OBJECT && m_data.p ? static_cast<const ObjectBlock*>(m_data.p)->size : 0;
}

std::string_view wxJSONValue::KeyAt(std::size_t i) const noexcept {
    if (i >= MemberCount()) return {};
    return A::String(static_cast<const ObjectBlock*>(m_data.p)->Items()[i].key);
}

const wxJSONValue& wxJSONValue::ValueAt(std::size_t i) const noexcept {
    if (i >= MemberCount()) return nullValue;
    return static_cast<const ObjectBlock*>(m_data.p)->Items()[i].value;
}

// Pairs are checked until one differs or none are left, so the result does not depend on the order
// in which they are taken.
bool wxJSONValue::operator==(const wxJSONValue& other) const noexcept {
    std::vector<ComparePair> pairs;
    if (!CompareOne(*this, other, pairs)) return false;
    while (!pairs.empty()) {
        ComparePair p = pairs.back();
        pairs.pop_back();
        if (!CompareOne(*p.a, *p.b, pairs)) return false;
    }
    return true;
}
