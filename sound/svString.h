#pragma once
// The sound library's own zero-terminated string, for char and for the
// 16-bit unit. `used` counts the terminator; a default string holds one
// element (the terminator) in a block of one.

#include "sound/svAllocator.h"

#include <cstring>
#include <type_traits>

namespace sonavert {

template <typename T, typename TAlloc = ulxAllocator<T>>
class string
{
public:
    string()
    {
        characters = allocator.allocate(1);
        characters[0] = 0;
    }

    string(const T* text) : string() { assignText(text); }

    string(const string& other) : string() { assignString(other); }

    string& operator=(const string& other)
    {
        assignString(other);
        return *this;
    }

    ~string() { allocator.deallocate(characters); }

    // A null text empties the string. Otherwise the block is replaced by one
    // of exactly the text's size, unless the text is this string's block.
    void assignText(const T* text)
    {
        if (!text) {
            characters[0] = 0;
            used = 1;
            return;
        }
        if (text == characters)
            return;
        const int length = lengthOf(text);
        // The text may lie inside the old block: copy before freeing it.
        T* block = allocator.allocate(static_cast<size_t>(length) + 1);
        std::memcpy(block, text, static_cast<size_t>(length) * sizeof(T));
        block[length] = 0;
        replaceBlock(block, length + 1, length + 1);
    }

    // As assignText, keeping the low byte of each 16-bit unit in a char
    // string.
    void assignWide(const char16_t* wideText)
    {
        if (!wideText) {
            characters[0] = 0;
            used = 1;
            return;
        }
        int length = 0;
        while (wideText[length])
            ++length;
        T* block = allocator.allocate(static_cast<size_t>(length) + 1);
        for (int i = 0; i < length; ++i)
            block[i] = static_cast<T>(wideText[i]);
        block[length] = 0;
        replaceBlock(block, length + 1, length + 1);
    }

    void assignString(const string& other)
    {
        if (&other == this)
            return;
        T* block = allocator.allocate(static_cast<size_t>(other.used));
        std::memcpy(block, other.characters, static_cast<size_t>(other.used) * sizeof(T));
        replaceBlock(block, other.used, other.used);
    }

    // Appends over the terminator; a full block grows to exactly the size
    // needed. The text may be this string's own text.
    void appendText(const T* text)
    {
        if (text)
            appendUnits(text, lengthOf(text));
    }

    void appendString(const string& other) { appendUnits(other.characters, other.used - 1); }

    // A block of n elements keeping the first min(used, n); a cut text is
    // terminated in its last kept element. The terminator always needs one
    // element, so n is at least 1.
    void reallocate(int n)
    {
        if (n < 1)
            n = 1;
        const int kept = used < n ? used : n;
        T* block = allocator.allocate(static_cast<size_t>(n));
        std::memcpy(block, characters, static_cast<size_t>(kept) * sizeof(T));
        block[kept - 1] = 0;
        replaceBlock(block, n, kept);
    }

    void fromInteger(int value)
    {
        long long magnitude = value;
        const bool negative = magnitude < 0;
        if (negative)
            magnitude = -magnitude;
        T digits[16];
        int at = 15;
        digits[at] = 0;
        do {
            digits[--at] = static_cast<T>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (negative)
            digits[--at] = '-';
        assignText(digits + at);
    }

    // ASCII only: other values, bytes from 0x80 on included, stay as they are.
    void toLower()
    {
        for (int i = 0; i < used - 1; ++i)
            if (characters[i] >= 'A' && characters[i] <= 'Z')
                characters[i] = static_cast<T>(characters[i] + 32);
    }

    // Index of the first occurrence of text; -1 when absent, null or empty.
    int find(const T* text) const
    {
        if (!text || !text[0])
            return -1;
        const int length = lengthOf(text);
        const int own = used - 1;
        for (int i = 0; i + length <= own; ++i) {
            int j = 0;
            while (j < length && characters[i + j] == text[j])
                ++j;
            if (j == length)
                return i;
        }
        return -1;
    }

    // Units compare as signed values (a char of 0xE9 sorts before 'a'); on
    // a common prefix the shorter string is less.
    bool isLess(const string& other) const
    {
        using Signed = std::make_signed_t<T>;
        const int own = used - 1;
        const int theirs = other.used - 1;
        const int shorter = own < theirs ? own : theirs;
        for (int i = 0; i < shorter; ++i) {
            const Signed a = static_cast<Signed>(characters[i]);
            const Signed b = static_cast<Signed>(other.characters[i]);
            if (a != b)
                return a < b;
        }
        return own < theirs;
    }

    bool equals(const string& other) const
    {
        return used == other.used &&
               std::memcmp(characters, other.characters, static_cast<size_t>(used) * sizeof(T)) == 0;
    }

    bool operator<(const string& other) const { return isLess(other); }
    bool operator==(const string& other) const { return equals(other); }

    const T* c_str() const { return characters; }
    T& operator[](int index) { return characters[index]; }
    const T& operator[](int index) const { return characters[index]; }

    // Characters without the terminator.
    int length() const { return used - 1; }
    // Elements in use, the terminator included.
    int getUsed() const { return used; }
    int getCapacity() const { return capacity; }

private:
    static int lengthOf(const T* text)
    {
        int length = 0;
        while (text[length])
            ++length;
        return length;
    }

    void replaceBlock(T* block, int newCapacity, int newUsed)
    {
        allocator.deallocate(characters);
        characters = block;
        capacity = newCapacity;
        used = newUsed;
    }

    void appendUnits(const T* text, int length)
    {
        if (length <= 0)
            return;
        const int grown = used + length;
        if (capacity < grown) {
            // Text and block may be the same memory: the old block is freed
            // only after the text has been copied out of it.
            T* block = allocator.allocate(static_cast<size_t>(grown));
            std::memcpy(block, characters, static_cast<size_t>(used - 1) * sizeof(T));
            std::memcpy(block + used - 1, text, static_cast<size_t>(length) * sizeof(T));
            block[grown - 1] = 0;
            replaceBlock(block, grown, grown);
            return;
        }
        std::memmove(characters + used - 1, text, static_cast<size_t>(length) * sizeof(T));
        characters[grown - 1] = 0;
        used = grown;
    }

    T* characters = nullptr;
    int capacity = 1;
    int used = 1;
    TAlloc allocator;
};

using stringc = string<char>;
using stringw = string<char16_t>;

} // namespace sonavert
