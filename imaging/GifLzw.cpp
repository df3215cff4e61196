#include "GifLzw.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kMinimumCodeSize = 8;
constexpr std::uint32_t kClearCode = 1U << kMinimumCodeSize;
constexpr std::uint32_t kEndCode = kClearCode + 1;
constexpr std::uint32_t kFirstFreeCode = kClearCode + 2;
constexpr std::uint32_t kCodeLimit = 4096;  // 12-bit codes
constexpr int kWidestCode = 12;
constexpr std::uint32_t kNoPrefix = 0xFFFFFFFFU;

constexpr int kTableBits = 13;  // twice the codes, so probes stay short
constexpr std::uint32_t kTableMask = (1U << kTableBits) - 1;

constexpr std::size_t kMaxBlockData = 255;
constexpr std::size_t kFlushSize = 256 * (kMaxBlockData + 1);

std::uint32_t SlotOf(std::uint32_t key)
{
    return (key * 0x9E3779B1U) >> (32 - kTableBits);
}

} // namespace

GifLzwEncoder::GifLzwEncoder(Sink sink)
    : sink_(std::move(sink)), table_(std::size_t{1} << kTableBits, 0U), prefix_(kNoPrefix)
{
    blocks_.reserve(kFlushSize + kMaxBlockData + 1);
    blocks_.push_back(0);
    code_width_ = kMinimumCodeSize + 1;
    PutCode(kClearCode);
    StartTable();
}

void GifLzwEncoder::Put(const std::uint8_t* indices, std::size_t count)
{
    std::size_t i = 0;
    if (prefix_ == kNoPrefix && count > 0) {
        prefix_ = indices[i++];
    }
    for (; i < count; ++i) {
        const std::uint32_t key = prefix_ << 8 | indices[i];
        std::uint32_t slot = SlotOf(key);
        while (table_[slot] != 0 && table_[slot] >> 12 != key) {
            slot = (slot + 1) & kTableMask;
        }
        if (table_[slot] != 0) {
            prefix_ = table_[slot] & 0xFFFU;
            continue;
        }
        PutCode(prefix_);
        if (next_code_ < kCodeLimit) {
            table_[slot] = key << 12 | next_code_;
            ++next_code_;
            // The decoder adds this entry one code later; it widens its codes when the table
            // then holds more entries than the current width can name.
            if (next_code_ > (1U << code_width_) && code_width_ < kWidestCode) {
                ++code_width_;
            }
        } else {
            PutCode(kClearCode);
            StartTable();
        }
        prefix_ = indices[i];
    }
}

void GifLzwEncoder::Finish()
{
    if (prefix_ != kNoPrefix) {
        PutCode(prefix_);
        // The decoder counts an entry for this code too before it reads the end code.
        if (next_code_ + 1 > (1U << code_width_) && code_width_ < kWidestCode) {
            ++code_width_;
        }
    }
    PutCode(kEndCode);
    if (bit_count_ > 0) {
        PutByte(static_cast<std::uint8_t>(bits_));
        bits_ = 0;
        bit_count_ = 0;
    }
    // The open sub-block is never empty: a new one opens only for a byte to go in.
    blocks_[open_block_] = static_cast<std::uint8_t>(blocks_.size() - open_block_ - 1);
    blocks_.push_back(0);  // block terminator
    sink_(blocks_.data(), blocks_.size());
    blocks_.clear();
}

void GifLzwEncoder::PutCode(std::uint32_t code)
{
    bits_ |= static_cast<std::uint64_t>(code) << bit_count_;
    bit_count_ += code_width_;
    while (bit_count_ >= 8) {
        PutByte(static_cast<std::uint8_t>(bits_));
        bits_ >>= 8;
        bit_count_ -= 8;
    }
}

void GifLzwEncoder::PutByte(std::uint8_t byte)
{
    if (blocks_.size() - open_block_ - 1 == kMaxBlockData) {
        blocks_[open_block_] = static_cast<std::uint8_t>(kMaxBlockData);
        if (blocks_.size() >= kFlushSize) {
            Flush();
        }
        open_block_ = blocks_.size();
        blocks_.push_back(0);
    }
    blocks_.push_back(byte);
}

void GifLzwEncoder::StartTable()
{
    std::fill(table_.begin(), table_.end(), 0U);
    next_code_ = kFirstFreeCode;
    code_width_ = kMinimumCodeSize + 1;
}

void GifLzwEncoder::Flush()
{
    sink_(blocks_.data(), blocks_.size());
    blocks_.clear();
}
