// Internal layout of wxJSONValue, shared by the value, the reader and the writer.
// A value is a one-byte tag and an 8-byte payload. Strings point to a heap std::string;
// arrays and objects point to one block holding a count, a capacity and the items, or
// are nullptr while empty.
#pragma once

#include "json/json.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

struct wxJSONValue::Member {
    std::string key;
    wxJSONValue value;
};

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

/// The length of the valid UTF-8 sequence at p (1 to 4), or 0 when it is invalid or cut
/// short by end: overlong forms, surrogates and code points above U+10FFFF are invalid.
inline int Utf8Length(const char* p, const char* end) noexcept {
    auto byte = [&](int k) { return static_cast<unsigned char>(p[k]); };
    unsigned char c = byte(0);
    if (c < 0x80) return 1;
    int len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0 || end - p < len) return 0;
    unsigned char lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (byte(1) < lo || byte(1) > hi) return 0;
    for (int k = 2; k < len; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    return len;
}

/// Writes d as printf "%.10g" would in the C locale; returns the length (at most 31).
int FormatDouble(double d, char* buf) noexcept;

/// The written order of an object's members into order; scratch is working space.
void MemberOrder(const wxJSONValue& object, std::vector<std::uint32_t>& order, std::vector<std::uint32_t>& scratch);

}  // namespace json::detail

/// Raw access to a value's tag and payload for the JSON layer's own code.
struct wxJSONAccess {
    using ArrayBlock = json::detail::ArrayBlock;
    using ObjectBlock = json::detail::ObjectBlock;

    using Data = decltype(wxJSONValue::m_data);
    /// A value's tag and payload outside any value: whoever holds it owns the payload.
    struct Raw {
        std::uint8_t type;
        Data data;
    };
    static void Put(wxJSONValue& v, const Raw& raw) noexcept {
        v.m_type = raw.type;
        v.m_data = raw.data;
    }
    static Raw Take(wxJSONValue& v) noexcept {
        Raw raw{v.m_type, v.m_data};
        v.m_type = wxJSONTYPE_NULL;
        v.m_data.u = 0;
        return raw;
    }

    static std::uint8_t Type(const wxJSONValue& v) noexcept { return v.m_type; }
    static ArrayBlock* Array(const wxJSONValue& v) noexcept {
        return static_cast<ArrayBlock*>(v.m_data.p);
    }
    static ObjectBlock* Object(const wxJSONValue& v) noexcept {
        return static_cast<ObjectBlock*>(v.m_data.p);
    }
    static std::string* String(const wxJSONValue& v) noexcept {
        return static_cast<std::string*>(v.m_data.p);
    }
    static std::int64_t Int(const wxJSONValue& v) noexcept { return v.m_data.i; }
    static std::uint64_t UInt(const wxJSONValue& v) noexcept { return v.m_data.u; }
    static double Double(const wxJSONValue& v) noexcept { return v.m_data.d; }
    static bool Bool(const wxJSONValue& v) noexcept { return v.m_data.b; }

    /// Makes a null v hold a pointer payload (string, array or object block) it now owns.
    static void Adopt(wxJSONValue& v, std::uint8_t type, void* p) noexcept {
        v.m_type = type;
        v.m_data.p = p;
    }
    /// Moves the tag and payload of from into the null to, leaving from null.
    static void Steal(wxJSONValue& to, wxJSONValue& from) noexcept {
        to.m_type = from.m_type;
        to.m_data = from.m_data;
        from.m_type = wxJSONTYPE_NULL;
        from.m_data.u = 0;
    }
    /// Copies a payload without an owned pointer (null, bool and numbers).
    static void CopyScalar(wxJSONValue& to, const wxJSONValue& from) noexcept {
        to.m_type = from.m_type;
        to.m_data = from.m_data;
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
        return v.m_type >= wxJSONTYPE_STRING && v.m_data.p != nullptr;
    }
};
