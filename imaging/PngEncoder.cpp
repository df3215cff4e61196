#include "PngEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The zlib stream is deflated in bands of rows, each band by whichever worker thread takes it, as
// pigz does: every band is a raw deflate stream primed with the 32 KiB of filtered rows before it
// (so matches reach back across the cut as in one stream), ended by a sync flush (the last by the
// final block), and the bands are joined in order between zlib's two-byte header and the Adler-32
// of all the filtered rows. The result is one valid zlib stream at level 7 with a 32 KiB window.

namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kChunkData = 65535;
constexpr std::size_t kChunkHead = 8;  // length and type
constexpr std::size_t kChunkCrc = 4;
constexpr std::uint8_t kSubFilter = 1;

constexpr int kLevel = 7;
constexpr int kWindowBits = 15;
constexpr int kMemLevel = 8;
constexpr std::size_t kWindowSize = std::size_t{1} << kWindowBits;
// zlib's header for deflate with a 32 KiB window at levels 7 to 9, no preset dictionary.
constexpr std::uint8_t kZlibHeader[] = {0x78, 0xDA};

constexpr std::size_t kBandBytes = std::size_t{1} << 20;
constexpr unsigned kMostWorkers = 8;

const char* const kZlibError = "PNG compression failed";

void PutBigEndian(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

std::size_t FilteredRowBytes(const Bitmap& bitmap)
{
    return 1 + 3 * static_cast<std::size_t>(bitmap.Width());
}

// Row y (from the top) as the filter byte 1 followed by red, green and blue, each byte less the
// byte 3 places before it (0 before the first pixel).
void FilterRow(const Bitmap& bitmap, std::int32_t y, std::uint8_t* out)
{
    const std::uint32_t* row = bitmap.Row(y);
    *out++ = kSubFilter;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
        const std::uint32_t word = row[x];
        const auto next_red = static_cast<std::uint8_t>(word >> 16);
        const auto next_green = static_cast<std::uint8_t>(word >> 8);
        const auto next_blue = static_cast<std::uint8_t>(word);
        *out++ = static_cast<std::uint8_t>(next_red - red);
        *out++ = static_cast<std::uint8_t>(next_green - green);
        *out++ = static_cast<std::uint8_t>(next_blue - blue);
        red = next_red;
        green = next_green;
        blue = next_blue;
    }
}

// Chunks written whole: length, type, data and CRC in one buffer of 65535 data bytes.
class ChunkWriter {
public:
    explicit ChunkWriter(AtomicFile& out) : out_(out), chunk_(kChunkHead + kChunkData + kChunkCrc) {}

    void Write(const char* type, const std::uint8_t* data, std::size_t size)
    {
        if (size > 0) {
            std::memcpy(Data(), data, size);
        }
        Emit(type, size);
    }

    // IDAT data, cut into chunks of exactly 65535 bytes; FinishImageData writes the rest.
    void AddImageData(const std::uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            if (fill_ == kChunkData) {
                Emit("IDAT", fill_);
                fill_ = 0;
            }
            const std::size_t take = std::min(size, kChunkData - fill_);
            std::memcpy(Data() + fill_, data, take);
            fill_ += take;
            data += take;
            size -= take;
        }
    }

    void FinishImageData()
    {
        Emit("IDAT", fill_);
        fill_ = 0;
    }

private:
    std::uint8_t* Data() { return chunk_.data() + kChunkHead; }

    void Emit(const char* type, std::size_t size)
    {
        PutBigEndian(chunk_.data(), static_cast<std::uint32_t>(size));
        std::memcpy(chunk_.data() + 4, type, 4);
        const uLong crc = crc32(crc32(0, nullptr, 0), chunk_.data() + 4, static_cast<uInt>(4 + size));
        PutBigEndian(Data() + size, static_cast<std::uint32_t>(crc));
        out_.Write(chunk_.data(), kChunkHead + size + kChunkCrc);
    }

    AtomicFile& out_;
    std::vector<std::uint8_t> chunk_;
    std::size_t fill_ = 0;
};

// The rows first_row to end_row - 1 deflated, with their Adler-32 and their filtered length.
struct Band {
    std::vector<std::uint8_t> deflated;
    uLong adler = 0;
    std::size_t filtered_bytes = 0;
};

// One raw deflate stream, reset for every band that its thread takes.
class BandDeflater {
public:
    explicit BandDeflater(const Bitmap& bitmap) : bitmap_(bitmap), row_(FilteredRowBytes(bitmap))
    {
        if (deflateInit2(&stream_, kLevel, Z_DEFLATED, -kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw ImagingError(kZlibError);
        }
    }
    ~BandDeflater() { deflateEnd(&stream_); }
    BandDeflater(const BandDeflater&) = delete;
    BandDeflater& operator=(const BandDeflater&) = delete;

    Band Deflate(std::int32_t first_row, std::int32_t end_row)
    {
        if (deflateReset(&stream_) != Z_OK) {
            throw ImagingError(kZlibError);
        }
        PrimeWithRowsBefore(first_row);
        Band band;
        band.adler = adler32(0, nullptr, 0);
        band.filtered_bytes = row_.size() * static_cast<std::size_t>(end_row - first_row);
        band.deflated.resize(deflateBound(&stream_, static_cast<uLong>(band.filtered_bytes)) + 64);
        std::size_t used = 0;
        for (std::int32_t y = first_row; y < end_row; ++y) {
            FilterRow(bitmap_, y, row_.data());
            band.adler = Adler(band.adler, row_.data(), row_.size());
            const bool last_row = y + 1 == end_row;
            const int flush = !last_row ? Z_NO_FLUSH : end_row == bitmap_.Height() ? Z_FINISH : Z_SYNC_FLUSH;
            Feed(row_.data(), row_.size(), flush, band.deflated, used);
        }
        band.deflated.resize(used);
        return band;
    }

private:
    static uLong Adler(uLong adler, const std::uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            const auto piece = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
            adler = adler32(adler, data, piece);
            data += piece;
            size -= piece;
        }
        return adler;
    }

    // The last 32 KiB of filtered rows before the band become the stream's dictionary.
    void PrimeWithRowsBefore(std::int32_t first_row)
    {
        if (first_row == 0) {
            return;
        }
        const std::size_t rows_needed = (kWindowSize + row_.size() - 1) / row_.size();
        const auto rows = static_cast<std::int32_t>(std::min<std::size_t>(rows_needed, static_cast<std::size_t>(first_row)));
        window_.resize(row_.size() * static_cast<std::size_t>(rows));
        for (std::int32_t i = 0; i < rows; ++i) {
            FilterRow(bitmap_, first_row - rows + i, window_.data() + row_.size() * static_cast<std::size_t>(i));
        }
        const std::size_t kept = std::min(window_.size(), kWindowSize);
        if (deflateSetDictionary(&stream_, window_.data() + window_.size() - kept, static_cast<uInt>(kept)) != Z_OK) {
            throw ImagingError(kZlibError);
        }
    }

    // Deflates data into out from out[used] on, growing out when it fills.
    void Feed(const std::uint8_t* data, std::size_t size, int flush, std::vector<std::uint8_t>& out, std::size_t& used)
    {
        stream_.next_in = const_cast<Bytef*>(data);
        for (;;) {
            const auto piece = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
            stream_.avail_in = piece;
            const bool all_in = piece == size;
            if (used == out.size()) {
                out.resize(2 * out.size());
            }
            const auto room = static_cast<uInt>(std::min<std::size_t>(out.size() - used, UINT_MAX));
            stream_.next_out = out.data() + used;
            stream_.avail_out = room;
            const int result = deflate(&stream_, all_in ? flush : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) {
                throw ImagingError(kZlibError);
            }
            used += room - stream_.avail_out;
            size -= piece - stream_.avail_in;
            const bool done = flush == Z_FINISH && all_in ? result == Z_STREAM_END : size == 0 && stream_.avail_out != 0;
            if (done) {
                return;
            }
        }
    }

    const Bitmap& bitmap_;
    z_stream stream_{};
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> window_;
};

// Deflates the bands on worker threads and hands them out in order. Workers stay at most a few
// bands ahead of the taker, so the memory held stays small whatever the speed of the disk.
class BandPipeline {
public:
    explicit BandPipeline(const Bitmap& bitmap)
        : bitmap_(bitmap),
          rows_per_band_(static_cast<std::int32_t>(std::max<std::size_t>(1, kBandBytes / FilteredRowBytes(bitmap)))),
          done_((static_cast<std::size_t>(bitmap.Height()) + rows_per_band_ - 1) / rows_per_band_)
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const auto workers = static_cast<unsigned>(std::min<std::size_t>({cores, kMostWorkers, done_.size()}));
        ahead_ = 2 * workers;
        try {
            for (unsigned i = 0; i < workers; ++i) {
                workers_.emplace_back([this] { Work(); });
            }
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~BandPipeline() { Stop(); }
    BandPipeline(const BandPipeline&) = delete;
    BandPipeline& operator=(const BandPipeline&) = delete;

    std::size_t Count() const { return done_.size(); }

    // Waits for band index (taken in order, from 0) and passes on a worker's failure.
    Band Take(std::size_t index)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_[index].has_value() || failure_; });
        if (!done_[index]) {
            std::rethrow_exception(failure_);
        }
        Band band = std::move(*done_[index]);
        done_[index].reset();
        taken_ = index + 1;
        lock.unlock();
        changed_.notify_all();
        return band;
    }

private:
    void Work() noexcept
    {
        try {
            BandDeflater deflater(bitmap_);
            for (;;) {
                std::size_t index = 0;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return stopping_ || failure_ || next_ >= done_.size() || next_ < taken_ + ahead_; });
                    if (stopping_ || failure_ || next_ >= done_.size()) {
                        return;
                    }
                    index = next_++;
                }
                const auto first = static_cast<std::int32_t>(index) * rows_per_band_;
                const std::int32_t end = std::min(bitmap_.Height(), first + rows_per_band_);
                Band band = deflater.Deflate(first, end);
                {
                    const std::lock_guard lock(mutex_);
                    done_[index] = std::move(band);
                }
                changed_.notify_all();
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex_);
                if (!failure_) {
                    failure_ = std::current_exception();
                }
            }
            changed_.notify_all();
        }
    }

    void Stop() noexcept
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_) {
            worker.join();
        }
    }

    const Bitmap& bitmap_;
    const std::int32_t rows_per_band_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<Band>> done_;
    std::size_t next_ = 0;
    std::size_t taken_ = 0;
    std::size_t ahead_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

std::vector<std::uint8_t> Header(const Bitmap& bitmap)
{
    std::vector<std::uint8_t> ihdr(13, 0);  // compression, filter and interlace methods stay 0
    PutBigEndian(&ihdr[0], static_cast<std::uint32_t>(bitmap.Width()));
    PutBigEndian(&ihdr[4], static_cast<std::uint32_t>(bitmap.Height()));
    ihdr[8] = 8;   // bits per sample
    ihdr[9] = 2;   // truecolour
    return ihdr;
}

} // namespace

void EncodePng(const Bitmap& bitmap, AtomicFile& out)
{
    out.Write(kSignature, sizeof kSignature);
    ChunkWriter chunks(out);
    const std::vector<std::uint8_t> ihdr = Header(bitmap);
    chunks.Write("IHDR", ihdr.data(), ihdr.size());

    chunks.AddImageData(kZlibHeader, sizeof kZlibHeader);
    BandPipeline bands(bitmap);
    uLong adler = adler32(0, nullptr, 0);
    for (std::size_t i = 0; i < bands.Count(); ++i) {
        const Band band = bands.Take(i);
        chunks.AddImageData(band.deflated.data(), band.deflated.size());
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filtered_bytes));
    }
    std::uint8_t trailer[4];
    PutBigEndian(trailer, static_cast<std::uint32_t>(adler));
    chunks.AddImageData(trailer, sizeof trailer);
    chunks.FinishImageData();
    chunks.Write("IEND", nullptr, 0);
}
