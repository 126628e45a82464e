// The one shape every in-place text transform works on: a caller's bytes,
// how many of them hold text and how many may. Transforms read and write only
// inside that room, so a field's width is kept whatever a feed sends. The
// parsers fill a TextScratch of a field's width, transform it, then assign it.
#pragma once

#include "model/FixedText.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

// The longest field a TextScratch on the stack holds.
constexpr size_t kMaxTextBytes = 8191;
// The longest text a transform takes: an item's whole text (NewsList.h).
constexpr size_t kMaxTransformBytes = kMaxItemTextBytes;

// A view over a caller's buffer that knows its fill and its room. It owns
// nothing; the buffer must outlive it. No terminating NUL is kept: the length
// is the text's end, and a NUL byte inside is an ordinary byte.
class TextBuffer {
public:
    // `capacity` is cut to kMaxTransformBytes and `length` to the capacity.
    TextBuffer(char* data, size_t length, size_t capacity)
        : m_data(data), m_capacity(std::min(capacity, kMaxTransformBytes)), m_length(std::min(length, m_capacity))
    {
    }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    char* data() { return m_data; }
    const char* data() const { return m_data; }
    size_t size() const { return m_length; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_length == 0; }
    std::string_view view() const { return {m_data, m_length}; }
    operator std::string_view() const { return view(); }

    // Sets the fill after writing into data(); never beyond the capacity.
    void SetSize(size_t length) { m_length = std::min(length, m_capacity); }

    // Copies `text` in, cut to the capacity without splitting a UTF-8
    // character (the model's cut-to-width rule).
    void Assign(std::string_view text)
    {
        if (text.size() <= m_capacity) {
            if (!text.empty())
                std::memmove(m_data, text.data(), text.size());
            m_length = text.size();
            return;
        }
        std::string cut = CutTextToWidth(text, m_capacity);
        std::memcpy(m_data, cut.data(), cut.size());
        m_length = cut.size();
    }

protected:
    // Moves the view to a larger buffer holding the same text.
    void Rebind(char* data, size_t capacity)
    {
        m_data = data;
        m_capacity = std::min(capacity, kMaxTransformBytes);
        m_length = std::min(m_length, m_capacity);
    }

private:
    char* m_data;
    size_t m_capacity;
    size_t m_length;
};

// A work text on the stack with room for a field of `Width` bytes (its text
// at most Width - 1 bytes), as the parsers use for each field.
template <size_t Width> class TextScratch : public TextBuffer {
    static_assert(Width > 1 && Width - 1 <= kMaxTextBytes, "a scratch text holds one field");

public:
    TextScratch() : TextBuffer(m_storage, 0, Width - 1) { }
    explicit TextScratch(std::string_view text) : TextScratch() { Assign(text); }

private:
    char m_storage[Width];
};

// A work text on the heap that grows to what it is given, up to
// kMaxTransformBytes: an item's whole text, which no stack scratch holds.
// Reused from item to item, it keeps its largest room.
class GrowingText : public TextBuffer {
public:
    GrowingText() : TextBuffer(nullptr, 0, 0) { }

    // Room for at least `bytes` (never past kMaxTransformBytes), keeping the
    // text.
    void Reserve(size_t bytes)
    {
        bytes = std::min(bytes, kMaxTransformBytes);
        if (bytes <= capacity())
            return;
        const size_t room = std::max(bytes, kFirstRoom);
        auto storage = std::make_unique<char[]>(room);
        if (!empty())
            std::memcpy(storage.get(), data(), size());
        m_storage = std::move(storage);
        Rebind(m_storage.get(), room);
    }

    // Assign with room made first, so that only a text past
    // kMaxTransformBytes is cut.
    void Assign(std::string_view text)
    {
        SetSize(0);
        Reserve(text.size());
        TextBuffer::Assign(text);
    }

private:
    static constexpr size_t kFirstRoom = 16 * 1024;

    std::unique_ptr<char[]> m_storage;
};
