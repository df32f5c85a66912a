#pragma once
// A file's new content as pieces of buffers that already exist (spans into the
// input) and a few bytes of its own, so it is written without joining it into
// one more full copy first.
#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace zelt::image_privacy {

struct BytePieces {
    std::vector<std::span<const std::uint8_t>> pieces;

    void add(std::span<const std::uint8_t> bytes) {
        if (!bytes.empty()) pieces.push_back(bytes);
    }
    // Up to four bytes of no input (a marker and a length); kept here.
    void add_own(std::initializer_list<std::uint8_t> bytes) {
        auto& slot = m_own.emplace_back();
        std::size_t n = 0;
        for (const auto b : bytes) slot[n++] = b;
        pieces.emplace_back(slot.data(), n);
    }
    std::size_t size() const {
        std::size_t total = 0;
        for (const auto& p : pieces) total += p.size();
        return total;
    }
    std::vector<std::uint8_t> joined() const {
        std::vector<std::uint8_t> out;
        out.reserve(size());
        for (const auto& p : pieces) out.insert(out.end(), p.begin(), p.end());
        return out;
    }

private:
    // A deque never moves its elements, so the spans above stay valid.
    std::deque<std::array<std::uint8_t, 4>> m_own;
};

}  // namespace zelt::image_privacy
