#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zuva::kcp {

// Slots addressed by a wrapping sequence number. A slot keeps its storage when it is reused for a
// later number, so a steady flow of segments allocates nothing once the ring has its size.
template <class Slot>
class SeqRing {
public:
    Slot& at(uint32_t sn) { return slots_[sn & mask_]; }
    const Slot& at(uint32_t sn) const { return slots_[sn & mask_]; }
    size_t capacity() const { return slots_.size(); }

    // Makes room for `count` consecutive numbers starting at `first`; the slots of the numbers
    // from `first` on keep their place and contents.
    void reserve(uint32_t first, size_t count) {
        if (count <= slots_.size()) {
            return;
        }
        size_t size = slots_.size();
        while (size < count) {
            size *= 2;
        }
        std::vector<Slot> grown(size);
        const uint32_t mask = static_cast<uint32_t>(size - 1);
        for (size_t i = 0; i < slots_.size(); ++i) {
            const uint32_t sn = first + static_cast<uint32_t>(i);
            grown[sn & mask] = std::move(slots_[sn & mask_]);
        }
        slots_.swap(grown);
        mask_ = mask;
    }

private:
    static constexpr size_t kMinimumSize = 16;

    // Never empty, so a number from a malformed datagram always lands on some slot.
    std::vector<Slot> slots_ = std::vector<Slot>(kMinimumSize);
    uint32_t mask_ = kMinimumSize - 1;
};

}  // namespace zuva::kcp
