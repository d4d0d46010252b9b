/*
 * Keeps each string in one heap block and changes it through a few private helpers. Incoming text
 * is measured, copied into a new block from allocate, and only then does replaceBlock free the old
 * one, so a source inside the old block stays readable and a throw leaves the string as it was.
 * Appends run through appendUnits, which writes in place when the capacity allows. Lengths are
 * taken as count - 1 without a check, so a constructed string must keep a count of at least 1.
 * Pointers from c_str() go stale once the block is replaced.
 */
#pragma once
// The engine's owned, zero-terminated string of 8-bit or 16-bit units.
//
// `count` includes the terminator, so an empty string has count 1. Growth is
// exact: a string never keeps spare room it did not already have. Units are
// plain: no multi-byte or surrogate handling happens here.

#include "foundation/core/ulxAllocator.h"
#include "foundation/core/ulxTypes.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

namespace ulx {
namespace core {

// Declaring the copy constructor suppresses the implicit move operations, so handing a string over
// by value copies its block unless the compiler elides the copy. swap passes contents on without
// an allocation.
template <typename T>
class string
{
    static_assert(std::is_same_v<T, char> || std::is_same_v<T, char16_t>,
                  "engine strings hold char or char16_t units");

public:
    // The unit of the other width, for the converting assignments.
    using OtherChar = std::conditional_t<std::is_same_v<T, char>, char16_t, char>;

    // The allocator is the last member, so storage is taken in the body.
    string()
    {
        // Even an empty string owns a one-unit block, so c_str() has a terminator to point at and
        // count - 1 cannot wrap.
        chars = allocate(1);
        capacity = 1;
        count = 1;
        chars[0] = 0;
    }

    // chars is still null at this point. assignText copes with that, and for null text it
    // allocates the single terminator itself.
    string(const T* text) { assignText(text); }

    // Narrow to wide widens each byte by its own type's conversion.
    template <typename B>
        requires(std::is_same_v<T, char16_t> &&
                 (std::is_same_v<B, char> || std::is_same_v<B, unsigned char> || std::is_same_v<B, signed char>))
    string(const B* text)
    {
        assignNarrowText(text);
    }

    // Wide to narrow keeps the low byte of each unit.
    template <typename W>
        requires(std::is_same_v<T, char> && std::is_same_v<W, char16_t>)
    string(const W* text)
    {
        assignWideText(text);
    }

    string(const string& other) { assign(other); }

    ~string() { allocator.freeBlock(chars); }

    // Exactly `length` units, zeros inside included; null gives the empty string.
    static string fromTextAndLength(const T* text, u32 length)
    {
        string result;
        if (!text)
            return result;
        // addCounts refuses a length of UINT32_MAX, for which length + 1 would wrap to 0 and the
        // copy would run past the block.
        T* block = result.allocate(addCounts(length, 1));
        std::memcpy(block, text, sizeof(T) * length);
        block[length] = 0;
        result.replaceBlock(block, length + 1, length + 1);
        return result;
    }

    static string fromInt(s32 value)
    {
        string result;
        // Negating in unsigned arithmetic keeps the lowest value defined: for -2147483648 it gives
        // 2147483648, whereas -value would overflow s32.
        result.assignDecimal(value < 0, value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value));
        return result;
    }

    static string fromUnsigned(u32 value)
    {
        string result;
        result.assignDecimal(false, value);
        return result;
    }

    // ---- read access -------------------------------------------------------

    const T* c_str() const { return chars; }
    // Counts zeros embedded in the text, so it can exceed what strlen would report for c_str().
    u32 length() const { return count - 1; }
    u32 getCount() const { return count; }
    u32 getCapacity() const { return capacity; }
    bool empty() const { return count <= 1; }
    // The index is not checked. Index length() reaches the terminator, which must stay 0 because
    // the comparison loops stop on it, and writing a 0 earlier does not shorten count.
    T& operator[](u32 index) { return chars[index]; }
    const T& operator[](u32 index) const { return chars[index]; }

    // ---- assignment --------------------------------------------------------

    string& assign(const string& other)
    {
        // This only saves a copy: the steps below read everything from other before the old block
        // is freed.
        if (this == &other)
            return *this;
        // Sized by the other string's count, not its capacity, so spare room is not inherited and
        // a larger buffer held here is given up.
        T* block = allocate(other.count);
        std::memcpy(block, other.chars, sizeof(T) * other.count);
        replaceBlock(block, other.count, other.count);
        return *this;
    }

    string& assignText(const T* text)
    {
        // Null clears the string but keeps the existing block and its capacity, while assigning ""
        // goes on to a new block of one unit.
        if (!text) {
            if (!chars) {
                chars = allocate(1);
                capacity = 1;
            }
            count = 1;
            chars[0] = 0;
            return *this;
        }
        // Assigning a string its own c_str() keeps all of it. Measuring would stop at an embedded
        // zero and cut off the rest.
        if (text == chars)
            return *this;
        const u32 len = measure(text);
        T* block = allocate(addCounts(len, 1));
        // Copy before the old buffer goes: the text may be a suffix of it.
        std::memcpy(block, text, sizeof(T) * (len + 1));
        replaceBlock(block, len + 1, len + 1);
        return *this;
    }

    // Keeps the low byte of each 16-bit unit.
    string& assignWideText(const char16_t* text)
        requires std::is_same_v<T, char>
    {
        return assignConverted(text);
    }

    // Widens each byte by its own type: signed chars are sign-extended,
    // unsigned bytes zero-extended.
    template <typename B>
        requires(std::is_same_v<T, char16_t> &&
                 (std::is_same_v<B, char> || std::is_same_v<B, unsigned char> || std::is_same_v<B, signed char>))
    string& assignNarrowText(const B* text)
    {
        return assignConverted(text);
    }

    string& operator=(const string& other) { return assign(other); }
    string& operator=(const T* text) { return assignText(text); }

    // Exchanges the two strings' blocks, capacities included; nothing is
    // copied or allocated (all allocators share one heap).
    void swap(string& other)
    {
        T* const otherChars = other.chars;
        const u32 otherCapacity = other.capacity;
        const u32 otherCount = other.count;
        other.chars = chars;
        other.capacity = capacity;
        other.count = count;
        chars = otherChars;
        capacity = otherCapacity;
        count = otherCount;
    }

    template <typename B>
        requires(std::is_same_v<T, char16_t> &&
                 (std::is_same_v<B, char> || std::is_same_v<B, unsigned char> || std::is_same_v<B, signed char>))
    string& operator=(const B* text)
    {
        return assignNarrowText(text);
    }

    template <typename W>
        requires(std::is_same_v<T, char> && std::is_same_v<W, char16_t>)
    string& operator=(const W* text)
    {
        return assignWideText(text);
    }

    // ---- capacity ----------------------------------------------------------

    // A buffer of exactly `n` units. Below the count the first n - 1 units
    // are kept and re-terminated; n = 0 is taken as 1 so the terminator fits.
    void resizeBuffer(u32 n)
    {
        if (n == 0)
            n = 1;
        T* block = allocate(n);
        // "Hello" has count 6. With n = 4, four units are copied and the last is overwritten by
        // the terminator, leaving "Hel" with count 4. With n = 10 all six are kept, count stays 6
        // and four units are spare.
        const u32 keep = count < n ? count : n;
        std::memcpy(block, chars, sizeof(T) * keep);
        const u32 newCount = keep;
        block[newCount - 1] = 0;
        replaceBlock(block, n, newCount);
    }

    // ---- appending ---------------------------------------------------------

    string& appendText(const T* text)
    {
        if (text)
            appendUnits(text, measure(text));
        return *this;
    }

    string& appendString(const string& other)
    {
        // Passing the stored length carries embedded zeros along, whereas appendText stops at the
        // first zero.
        appendUnits(other.chars, other.count - 1);
        return *this;
    }

    string& appendPrefix(const string& other, u32 n)
    {
        const u32 len = other.count - 1;
        // An n beyond the other string's length takes all of it, so the terminator is not copied
        // as text.
        appendUnits(other.chars, n < len ? n : len);
        return *this;
    }

    string& appendChar(T c)
    {
        // Growth is by a single unit, so once the buffer is full each further call reallocates.
        // Calling resizeBuffer beforehand with the expected size, terminator included, avoids
        // that. c is taken by value and so outlives the old block even if it came from this
        // string.
        if (capacity < count + 1)
            resizeBuffer(addCounts(count, 1));
        chars[count - 1] = c;
        chars[count] = 0;
        ++count;
        return *this;
    }

    string& appendInt(s32 value)
    {
        return appendString(fromInt(value));
    }

    // "%0.6f", as 1.5 -> "1.500000".
    string& appendFloat(f32 value)
    {
        // The longest finite value needs a sign, 39 digits, a point and 6 decimals, 47 characters
        // in all, so 64 leaves room for the terminator.
        char work[64];
        std::snprintf(work, sizeof(work), "%0.6f", static_cast<double>(value));
        if constexpr (std::is_same_v<T, char>) {
            return appendText(work);
        } else {
            string wide;
            wide.assignNarrowText(work);
            return appendString(wide);
        }
    }

    string concatenated(const string& other) const
    {
        string result(*this);
        result.appendString(other);
        return result;
    }

    string& operator+=(const string& other) { return appendString(other); }
    string& operator+=(const T* text) { return appendText(text); }
    string& operator+=(T c) { return appendChar(c); }
    string operator+(const string& other) const { return concatenated(other); }

    // ---- comparison --------------------------------------------------------

    bool equals(const string& other) const
    {
        u32 i = 0;
        for (; chars[i] && other.chars[i]; ++i)
            if (chars[i] != other.chars[i])
                return false;
        // The loop ends at the shorter text's terminator, so "ab" against "abc" gets this far
        // without a difference and is settled by the counts 3 and 4.
        return count == other.count;
    }

    bool differs(const string& other) const { return !equals(other); }

    bool equalsText(const T* text) const
    {
        // Null is unequal to everything, the empty string included.
        if (!text)
            return false;
        u32 i = 0;
        for (; chars[i] && text[i]; ++i)
            if (chars[i] != text[i])
                return false;
        // Both texts must have ended: for "ab" against "abc" the loop stops at i = 2, where
        // text[2] is still 'c'.
        return !chars[i] && !text[i];
    }

    // First differing unit decides (narrow units as signed 8-bit values,
    // wide units as unsigned 16-bit ones); otherwise the shorter is less.
    bool lessThan(const string& other) const
    {
        // The signedness of the unit matters above 127: the narrow byte 0xE9 is -23 and sorts
        // before 'a', while the wide unit 0x00E9 is 233 and sorts after it.
        for (u32 i = 0; chars[i] && other.chars[i]; ++i)
            if (chars[i] != other.chars[i])
                return chars[i] < other.chars[i];
        return count < other.count;
    }

    bool equalsIgnoringAsciiCase(const string& other) const
    {
        u32 i = 0;
        for (; chars[i] && other.chars[i]; ++i)
            if (lowerAscii(chars[i]) != lowerAscii(other.chars[i]))
                return false;
        return count == other.count;
    }

    string& toLowerAscii()
    {
        for (u32 i = 0; i + 1 < count; ++i)
            chars[i] = lowerAscii(chars[i]);
        return *this;
    }

    bool operator==(const string& other) const { return equals(other); }
    bool operator!=(const string& other) const { return differs(other); }
    bool operator<(const string& other) const { return lessThan(other); }
    bool operator==(const T* text) const { return equalsText(text); }
    bool operator!=(const T* text) const { return !equalsText(text); }

    // ---- searching ---------------------------------------------------------

    s32 findText(const T* text, u32 start = 0) const
    {
        if (!text)
            return -1;
        // Empty text is reported as not found, because findUnits rejects a length of 0.
        return findUnits(text, measure(text), start);
    }

    // The list is a counted array, not a terminated text, so a zero within listLength is matched
    // like any other unit. The terminator of this string is not examined.
    s32 findFirstCharNotInList(const T* list, u32 listLength) const
    {
        for (u32 i = 0; i + 1 < count; ++i) {
            u32 j = 0;
            while (j < listLength && list[j] != chars[i])
                ++j;
            if (j == listLength)
                return static_cast<s32>(i);
        }
        return -1;
    }

    // ---- editing -----------------------------------------------------------

    string substring(u32 begin, s32 length) const
    {
        const u32 len = count - 1;
        if (length <= 0 || begin >= len)
            return string();
        u32 n = static_cast<u32>(length);
        // Comparing with len - begin avoids the sum begin + n, which could wrap. For "hello",
        // begin 3 and length 10, n is cut from 10 to 2 and the result is "lo".
        if (n > len - begin)
            n = len - begin;
        return fromTextAndLength(chars + begin, n);
    }

    string& replaceAll(const string& what, const string& with)
    {
        const u32 whatLength = what.length();
        const u32 withLength = with.length();
        if (whatLength == 0)
            return *this;
        // A search or replacement text that aliases this string must not
        // change underneath the edit.
        if (&what == this || &with == this) {
            // The copies are separate objects, so the nested call cannot enter this branch again.
            const string whatCopy(what), withCopy(with);
            return replaceAll(whatCopy, withCopy);
        }

        if (withLength == whatLength) {
            s32 pos = findUnits(what.chars, whatLength, 0);
            while (pos != -1) {
                std::memcpy(chars + pos, with.chars, sizeof(T) * withLength);
                pos = findUnits(what.chars, whatLength, static_cast<u32>(pos) + 1);
            }
        } else if (withLength < whatLength) {
            // Compacts in place with a read index r and a write index w. The replacement is
            // shorter than the match, so w never passes r and unread units are not overwritten.
            // Replacing "XX" by "-" in "aXXb" ends with r = 5 and w = 4, giving "a-b" with count
            // 4.
            u32 w = 0;
            for (u32 r = 0; r < count;) {
                u32 matched = 0;
                if (chars[r] == what.chars[0]) {
                    // The bound count - 1 keeps the terminator out of a match. The outer loop does
                    // copy it, which is why w ends as the new count.
                    while (matched < whatLength && r + matched < count - 1 &&
                           chars[r + matched] == what.chars[matched])
                        ++matched;
                }
                if (matched == whatLength) {
                    std::memcpy(chars + w, with.chars, sizeof(T) * withLength);
                    w += withLength;
                    r += whatLength;
                } else {
                    chars[w++] = chars[r++];
                }
            }
            chars[w - 1] = 0;
            count = w;
        } else {
            const u32 delta = withLength - whatLength;
            // A first pass counts matches so the buffer can grow once instead of at each
            // replacement. It steps by one unit and so counts overlapping matches too, which makes
            // needed an upper bound.
            u64 occurrences = 0;
            for (s32 pos = findUnits(what.chars, whatLength, 0); pos != -1;
                 pos = findUnits(what.chars, whatLength, static_cast<u32>(pos) + 1))
                ++occurrences;
            // Formed in 64 bits so that a total beyond u32 is detected here instead of wrapping to
            // a small size.
            const u64 needed = static_cast<u64>(count) + occurrences * delta;
            if (needed > UINT32_MAX)
                throw std::bad_alloc();
            if (capacity < needed)
                resizeBuffer(static_cast<u32>(needed));
            s32 pos = findUnits(what.chars, whatLength, 0);
            while (pos != -1) {
                const u32 p = static_cast<u32>(pos);
                if (capacity < count + delta)
                    resizeBuffer(addCounts(count, delta));
                // The tail moves first, terminator included, or the longer replacement would
                // overwrite it. Replacing "." by "::" in "a.b" moves 4 - 1 - 1 = 2 units from
                // index 2 to 3, and count becomes 5.
                std::memmove(chars + p + withLength, chars + p + whatLength,
                             sizeof(T) * (count - p - whatLength));
                std::memcpy(chars + p, with.chars, sizeof(T) * withLength);
                count += delta;
                // The search resumes behind the inserted text, so a replacement that contains the
                // searched text is not expanded again.
                pos = findUnits(what.chars, whatLength, p + withLength);
            }
        }
        return *this;
    }

    // Strips leading and trailing units found in `set`.
    string& trim(const string& set)
    {
        // Passing set.count puts the terminator into the list, so zeros embedded at either end are
        // stripped as well.
        const s32 first = findFirstCharNotInList(set.chars, set.count);
        if (first == -1)
            return assignText(emptyText());
        // Starts at the last unit before the terminator. For "  ab " trimmed of spaces, first is 2
        // and last drops from 4 to 3, so substring takes 2 units.
        s32 last = static_cast<s32>(count) - 2;
        while (last > first && inList(chars[last], set.chars, set.count))
            --last;
        return assign(substring(static_cast<u32>(first), last - first + 1));
    }

    // Removes the unit at `index`; at or past the length nothing happens.
    string& erase(u32 index)
    {
        if (index >= count - 1)
            return *this;
        // The count moved includes the terminator: erasing index 1 of "abc" moves 'c' and the zero
        // down. The capacity stays as it was.
        std::memmove(chars + index, chars + index + 1, sizeof(T) * (count - index - 1));
        --count;
        return *this;
    }

private:
    // `textLength` units of `text` (zeros inside included) at or after `start`.
    s32 findUnits(const T* text, u32 textLength, u32 start) const
    {
        const u32 len = count - 1;
        // The order of these tests matters, since len - textLength would wrap if a longer text
        // were not rejected first.
        if (textLength == 0 || textLength > len || start > len - textLength)
            return -1;
        // Skip to each candidate first unit, then compare the rest.
        const T* const lastStart = chars + (len - textLength);
        for (const T* p = chars + start; p <= lastStart; ++p) {
            // The range ends at lastStart inclusive, the last place where the whole text still
            // fits, so the memcmp below stays inside the string.
            p = std::char_traits<T>::find(p, static_cast<size_t>(lastStart - p) + 1, text[0]);
            if (!p)
                return -1;
            if (std::memcmp(p + 1, text + 1, sizeof(T) * (textLength - 1)) == 0)
                return static_cast<s32>(p - chars);
        }
        return -1;
    }

    static u32 measure(const T* text)
    {
        u32 n = 0;
        while (text[n])
            ++n;
        return n;
    }

    static T lowerAscii(T c) { return (c >= 'A' && c <= 'Z') ? static_cast<T>(c + ('a' - 'A')) : c; }

    static bool inList(T c, const T* list, u32 listLength)
    {
        for (u32 j = 0; j < listLength; ++j)
            if (list[j] == c)
                return true;
        return false;
    }

    // A terminator outside any string. Given to assignText it takes the copying path and leaves a
    // one-unit block, where null would keep the old buffer.
    static const T* emptyText()
    {
        static const T zero = 0;
        return &zero;
    }

    static u32 addCounts(u32 a, u32 b)
    {
        if (a > UINT32_MAX - b)
            throw std::bad_alloc();
        return a + b;
    }

    T* allocate(u32 n)
    {
        // The byte size is passed on as u32, so an n whose size would wrap is refused. For 16-bit
        // units the largest accepted n is 2147483647.
        if (n > UINT32_MAX / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(allocator.allocateBytes(n * static_cast<u32>(sizeof(T))));
    }

    // Takes ownership of block and frees the old one, so callers must have finished reading the
    // old text. During construction chars is still null when it is passed on.
    void replaceBlock(T* block, u32 newCapacity, u32 newCount)
    {
        allocator.freeBlock(chars);
        chars = block;
        capacity = newCapacity;
        count = newCount;
    }

    // Appends `n` units from `source`, which may lie anywhere in this
    // string's own buffer: the units are copied before the old buffer goes.
    void appendUnits(const T* source, u32 n)
    {
        // count already includes one terminator, so the sum is the new count: "ab" plus two units
        // gives 3 + 2 = 5, with the zero at index 4.
        const u32 needed = addCounts(count, n);
        if (needed > capacity) {
            T* block = allocate(needed);
            std::memcpy(block, chars, sizeof(T) * (count - 1));
            std::memcpy(block + count - 1, source, sizeof(T) * n);
            block[needed - 1] = 0;
            replaceBlock(block, needed, needed);
            return;
        }
        // This overwrites the old terminator, so n must be settled before the call. Text from this
        // string could no longer be measured afterwards.
        std::memmove(chars + count - 1, source, sizeof(T) * n);
        chars[needed - 1] = 0;
        count = needed;
    }

    template <typename S>
    string& assignConverted(const S* text)
    {
        if (!text)
            return assignText(nullptr);
        u32 len = 0;
        while (text[len])
            ++len;
        T* block = allocate(addCounts(len, 1));
        // The bound is inclusive so the terminator is converted too. A signed byte 0xE9 widens to
        // 0xFFE9 and an unsigned one to 0x00E9, while the wide unit 0x0141 narrows to 0x41.
        for (u32 i = 0; i <= len; ++i)
            block[i] = static_cast<T>(text[i]);
        replaceBlock(block, len + 1, len + 1);
        return *this;
    }

    // Digits least significant first into a 16-unit work area.
    void assignDecimal(bool negative, u32 magnitude)
    {
        char work[16];
        int pos = 15;
        work[pos] = 0;
        // Testing at the end lets 0 still produce one digit. For -305 the digits 5, 0 and 3 land
        // at 14, 13 and 12 and the sign at 11. Ten digits, a sign and the terminator need 12
        // places at most.
        do {
            work[--pos] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (negative)
            work[--pos] = '-';
        if constexpr (std::is_same_v<T, char>)
            assignText(work + pos);
        else
            assignNarrowText(work + pos);
    }

    T* chars = nullptr;
    // Units allocated, the terminator's place included; must not fall below count.
    u32 capacity = 0;
    u32 count = 0;
    ulxAllocator<T> allocator;
};

using stringc = string<char>;
using stringw = string<char16_t>;

} // namespace core
} // namespace ulx
