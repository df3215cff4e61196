// The LZW image data of a GIF with 8-bit indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Compresses indices with minimum code size 8: codes of 9 to 12 bits, a clear code first and
// again whenever the 4096-entry table is full, the end code last. The code stream is cut into
// data sub-blocks of at most 255 bytes, followed by the block terminator. Output goes to the
// sink in pieces of about 64 KiB; the sink may raise, which leaves the encoder unusable.
class GifLzwEncoder {
public:
    using Sink = std::function<void(const std::uint8_t* data, std::size_t size)>;

    explicit GifLzwEncoder(Sink sink);

    void Put(const std::uint8_t* indices, std::size_t count);

    // Writes the last codes and the block terminator. Call once, after the last Put.
    void Finish();

private:
    void PutCode(std::uint32_t code);
    void PutByte(std::uint8_t byte);
    void StartTable();
    void Flush();

    Sink sink_;
    // Open addressing on (prefix code << 8 | index); a slot holds that key << 12 | code, 0 if empty.
    std::vector<std::uint32_t> table_;
    std::uint32_t prefix_;
    std::uint32_t next_code_ = 0;
    int code_width_ = 0;
    std::uint64_t bits_ = 0;
    int bit_count_ = 0;
    // Finished sub-blocks, each a length byte and its data, then the open one.
    std::vector<std::uint8_t> blocks_;
    std::size_t open_block_ = 0;
};
