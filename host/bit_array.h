#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A fixed-length array of bits, used for vertex selections. Indices outside the array read as
// clear and are ignored when written.
class BitArray {
public:
    BitArray() = default;
    explicit BitArray(int n) { SetSize(n); }

    // Resizes to n bits. With save != 0 the bits below both sizes are kept; all others are clear.
    void SetSize(int n, int save = 0) {
        size_ = n > 0 ? n : 0;
        if (save == 0)
            words_.assign(WordCount(size_), 0);
        else {
            words_.resize(WordCount(size_), 0);
            ClearTail();
        }
    }
    int GetSize() const { return size_; }

    void SetAll() {
        words_.assign(WordCount(size_), ~std::uint64_t{0});
        ClearTail();
    }
    void ClearAll() { words_.assign(WordCount(size_), 0); }
    void Set(int i) {
        if (InRange(i))
            words_[Word(i)] |= Bit(i);
    }
    void Set(int i, int value) { value ? Set(i) : Clear(i); }
    void Clear(int i) {
        if (InRange(i))
            words_[Word(i)] &= ~Bit(i);
    }
    int operator[](int i) const { return InRange(i) && (words_[Word(i)] & Bit(i)) != 0; }

    int NumberSet() const {
        int count = 0;
        for (std::uint64_t w : words_)
            count += __builtin_popcountll(w);
        return count;
    }

private:
    static std::size_t WordCount(int n) { return (static_cast<std::size_t>(n) + 63) / 64; }
    static std::size_t Word(int i) { return static_cast<std::size_t>(i) / 64; }
    static std::uint64_t Bit(int i) { return std::uint64_t{1} << (i % 64); }
    bool InRange(int i) const { return i >= 0 && i < size_; }
    // Bits past size_ in the last word stay clear, so counting and resizing can trust them.
    void ClearTail() {
        if (size_ % 64 != 0)
            words_.back() &= Bit(size_) - 1;
    }

    std::vector<std::uint64_t> words_;
    int size_ = 0;
};
