// Internal layout of wxJSONValue, shared by the value, the reader and the writer.
// A value is 16 bytes: a tag, then a payload. A string of up to 14 bytes lies inside the
// value; a longer one is one heap block of exactly its bytes, its length kept in the value.
// Arrays and objects point to one block holding a count, a capacity and the items, or are
// nullptr while empty. A member is a key (always a string value) and a value: 32 bytes.
#pragma once

#include "json/json.h"
#include "json/utf8.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct wxJSONValue::Member {
    wxJSONValue key;
    wxJSONValue value;
};

// The SSE2 and word-at-a-time paths (the string scans, which use GCC and Clang builtins, and
// the packing of short strings) have byte loops beside them that give the same results:
// TARNWICK_PORTABLE_JSON (a CMake option), or any compiler but GCC and Clang, selects those.
#if !defined(TARNWICK_PORTABLE_JSON) && (defined(__GNUC__) || defined(__clang__))
#define TARNWICK_JSON_WORDS 1
#else
#define TARNWICK_JSON_WORDS 0
#endif

namespace json::detail {

/// A count, a capacity and then the items, in one allocation.
template <typename T>
struct Block {
    std::uint32_t size;
    std::uint32_t capacity;

    T* Items() noexcept { return reinterpret_cast<T*>(this + 1); }
    const T* Items() const noexcept { return reinterpret_cast<const T*>(this + 1); }

    /// An empty block with room for capacity items.
    static Block* Create(std::uint32_t capacity) {
        void* mem = ::operator new(sizeof(Block) + sizeof(T) * capacity);
        return new (mem) Block{0, capacity};
    }
    /// Frees the memory only: the items must have been destroyed or moved out.
    static void Free(Block* b) noexcept { ::operator delete(b); }
};

using ArrayBlock = Block<wxJSONValue>;
using ObjectBlock = Block<wxJSONValue::Member>;

/// Writes d as printf "%.10g" would in the C locale; returns the length (at most 31).
int FormatDouble(double d, char* buf) noexcept;

/// The written order of an object's members into order; scratch is working space.
void MemberOrder(const wxJSONValue& object, std::vector<std::uint32_t>& order, std::vector<std::uint32_t>& scratch);

}  // namespace json::detail

/// Raw access to a value's tag and payload for the JSON layer's own code.
struct wxJSONAccess {
    using ArrayBlock = json::detail::ArrayBlock;
    using ObjectBlock = json::detail::ObjectBlock;

    static constexpr std::size_t INLINE_MAX = 14;  ///< longest string held inside a value

    using Data = decltype(wxJSONValue::m_data);
    /// A value's 16 bytes outside any value, as two words: whoever holds it owns the payload.
    /// head is bytes 0 to 7 (tag, inline length, then inline bytes or the heap length).
    struct Raw {
        std::uint64_t head = wxJSONTYPE_NULL;
        Data data{};
    };
    static void Put(wxJSONValue& v, const Raw& raw) noexcept {
        std::memcpy(static_cast<void*>(&v), &raw, sizeof raw);
    }
    static Raw Bits(const wxJSONValue& v) noexcept {
        Raw raw;
        std::memcpy(&raw, static_cast<const void*>(&v), sizeof raw);
        return raw;
    }
    static Raw Take(wxJSONValue& v) noexcept {
        Raw raw = Bits(v);
        Clear(v);
        return raw;
    }
    static void Clear(wxJSONValue& v) noexcept {
        v.m_type = wxJSONTYPE_NULL;
        v.m_inline = 0;
        v.m_data.u = 0;
    }

    static std::uint8_t Type(const wxJSONValue& v) noexcept { return v.m_type; }
    static ArrayBlock* Array(const wxJSONValue& v) noexcept {
        return static_cast<ArrayBlock*>(v.m_data.p);
    }
    static ObjectBlock* Object(const wxJSONValue& v) noexcept {
        return static_cast<ObjectBlock*>(v.m_data.p);
    }
    /// The bytes of a STRING value.
    static std::string_view String(const wxJSONValue& v) noexcept {
        if (v.m_inline) return {InlineChars(v), static_cast<std::size_t>(v.m_inline - 1)};
        return {static_cast<const char*>(v.m_data.p), v.m_length};
    }
    /// A STRING holding a copy of s, built in two words.
    static Raw StringRaw(std::string_view s) {
        std::uint64_t n = s.size();
        Raw raw;
        if (n > INLINE_MAX) {
            if (n > UINT32_MAX) throw std::length_error("JSON string longer than 4 GiB");
            raw.data.p = ::operator new(n);
            std::memcpy(raw.data.p, s.data(), n);
            raw.head = wxJSONTYPE_STRING | n << 32;
            return raw;
        }
        std::uint64_t first, rest;
        InlineWords(s.data(), n, first, rest);
        raw.head = wxJSONTYPE_STRING | (n + 1) << 8 | first << 16;
        raw.data.u = rest;
        return raw;
    }
    /// Makes a null v a STRING holding a copy of s.
    static void SetString(wxJSONValue& v, std::string_view s) { Put(v, StringRaw(s)); }
    static void* Heap(const wxJSONValue& v) noexcept { return v.m_data.p; }
    /// Frees the heap block of a STRING value that has one.
    static void FreeString(void* heap) noexcept { ::operator delete(heap); }
    static std::int64_t Int(const wxJSONValue& v) noexcept { return v.m_data.i; }
    static std::uint64_t UInt(const wxJSONValue& v) noexcept { return v.m_data.u; }
    static double Double(const wxJSONValue& v) noexcept { return v.m_data.d; }
    static bool Bool(const wxJSONValue& v) noexcept { return v.m_data.b; }

    /// Makes a null v hold an array or object block (or nullptr) it now owns.
    static void Adopt(wxJSONValue& v, std::uint8_t type, void* p) noexcept {
        v.m_type = type;
        v.m_inline = 0;
        v.m_data.p = p;
    }
    /// Moves the tag and payload of from into the null to, leaving from null.
    static void Steal(wxJSONValue& to, wxJSONValue& from) noexcept { Put(to, Take(from)); }
    /// Copies a payload without a heap block (null, bool, numbers and inline strings).
    static void CopyScalar(wxJSONValue& to, const wxJSONValue& from) noexcept { Put(to, Bits(from)); }
    /// Copies the STRING from into the null to.
    static void CopyString(wxJSONValue& to, const wxJSONValue& from) {
        if (from.m_inline)
            CopyScalar(to, from);
        else
            SetString(to, String(from));
    }
    static void SetBool(wxJSONValue& v, bool b) noexcept {
        v.m_type = wxJSONTYPE_BOOL;
        v.m_data.b = b;
    }
    static void SetInt(wxJSONValue& v, std::int64_t i) noexcept {
        v.m_type = wxJSONTYPE_INT;
        v.m_data.i = i;
    }
    static void SetUInt(wxJSONValue& v, std::uint64_t u) noexcept {
        v.m_type = wxJSONTYPE_UINT;
        v.m_data.u = u;
    }
    static void SetDouble(wxJSONValue& v, double d) noexcept {
        v.m_type = wxJSONTYPE_DOUBLE;
        v.m_data.d = d;
    }
    static bool HasHeap(const wxJSONValue& v) noexcept {
        return v.m_type >= wxJSONTYPE_STRING && v.m_inline == 0 && v.m_data.p != nullptr;
    }

private:
    /// The n <= 14 bytes at p as the value holds them: bytes 0 to 5 in the low bytes of
    /// first, bytes 6 to 13 in rest, zeros after the last. Whole-word loads that overlap, so
    /// as not to read past p + n (bytes 6 and 7 may stay in first: they are shifted out).
    static void InlineWords(const char* p, std::uint64_t n, std::uint64_t& first, std::uint64_t& rest) noexcept {
#if TARNWICK_JSON_WORDS
        auto load = [p](auto word, std::uint64_t at) {
            std::memcpy(&word, p + at, sizeof word);
            return static_cast<std::uint64_t>(word);
        };
        if (n >= 8) {
            first = load(std::uint64_t(), 0);
            rest = load(std::uint64_t(), n - 8) >> (8 * (14 - n));
            return;
        }
        std::uint64_t x = 0;
        if (n >= 4) {
            x = load(std::uint32_t(), 0) | load(std::uint32_t(), n - 4) << (8 * (n - 4));
        } else if (n > 0) {
            auto byte = [p](std::uint64_t at) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[at])); };
            x = byte(0) | byte(n / 2) << (8 * (n / 2)) | byte(n - 1) << (8 * (n - 1));
        }
        first = x;
        rest = x >> 48;
#else
        first = rest = 0;
        for (std::uint64_t k = 0; k < n; ++k) {
            auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(p[k]));
            if (k < 6)
                first |= byte << (8 * k);
            else
                rest |= byte << (8 * (k - 6));
        }
#endif
    }
    // The inline bytes run from byte 2 to the end of the value, read and written as bytes.
    static char* InlineChars(wxJSONValue& v) noexcept { return reinterpret_cast<char*>(&v) + 2; }
    static const char* InlineChars(const wxJSONValue& v) noexcept { return reinterpret_cast<const char*>(&v) + 2; }
};

static_assert(sizeof(wxJSONValue) == 16, "a value is a tag and 15 bytes of payload");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Raw::head puts the tag in its low byte");
static_assert(sizeof(wxJSONValue::Member) == 32, "a member is a key and a value");
