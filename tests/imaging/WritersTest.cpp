/*
 * Checks the four writers that load a TIFF and save it as JPEG, BMP, PNG or GIF. WriterTest writes
 * the source TIFF into a scratch folder, a writer converts it, and a decoder that does not use the
 * writer reads the result into Decoded. libjpeg, libpng and giflib do the reading, with a short
 * parser for BMP. ExpectPixels then compares every pixel with the source's pixel function within a
 * tolerance. Format-specific tests pin down JPEG quality tables, and the exact byte layout of BMP
 * and PNG. EveryWriter repeats the shared checks for all four writers: a failure leaves an
 * existing output as it was, and no stray files, even on a full disk or in a folder that refuses
 * writes.
 */
#include "BmpEncoder.h"
#include "TiffImaging.h"

#include "imaging/TiffFixtures.h"
#include "platform/ConstrainedFolders.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <jpeglib.h>

// TiffImage lives in the global namespace, so its PrintTo must live there too for gtest to find it
// by argument-dependent lookup. Only the size is printed, since the pixel function has no
// printable form.
static void PrintTo(const TiffImage& image, std::ostream* out)
{
    *out << image.width << " x " << image.height;
}

namespace {

using Names = std::set<std::string>;
const Rgba kRed{255, 0, 0, 255};

// An image read back by an independent decoder: rows from the top, red, green, blue.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    Rgba At(int x, int y) const
    {
        // Three bytes per pixel, rows packed. At width 5, pixel 2, 1 starts at 3 * (5 + 2) = 21.
        // Alpha is set to 255 because no decoder here keeps it.
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x);
        return {rgb[i], rgb[i + 1], rgb[i + 2], 255};
    }
};

struct DecodedJpeg : Decoded {
    int components = 0;
    bool progressive = false;
    // Entry 0 of quantisation table 0, read from the header, which shows the quality the encoder
    // used.
    int first_luminance_quantiser = 0;
};

struct JumpingErrors {
    // The manager must stay the first member, since libjpeg hands back only a pointer to it and
    // JumpBack casts that pointer to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void JumpBack(j_common_ptr info)
{
    // Replaces libjpeg's default error_exit, which ends the process, with a jump back to the
    // setjmp in DecodeJpegInto.
    std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->back, 1);
}

// Holds no object with a destructor, because a libjpeg error leaves it by longjmp.
bool DecodeJpegInto(const std::uint8_t* data, std::size_t size, DecodedJpeg& out)
{
    jpeg_decompress_struct info{};
    JumpingErrors errors{};
    // The error manager is attached before jpeg_create_decompress, because libjpeg reports errors
    // through it from creation on.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpBack;
    // A nonzero return means JumpBack fired during decoding, so the decoder is destroyed and
    // failure reported.
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Set after the header and before start_decompress, so libjpeg converts its output to RGB
    // whatever the stored colour space.
    info.out_color_space = JCS_RGB;
    out.components = info.num_components;
    out.progressive = info.progressive_mode != 0;
    out.first_luminance_quantiser = info.quant_tbl_ptrs[0] != nullptr ? info.quant_tbl_ptrs[0]->quantval[0] : 0;
    // Output width and height are only known once decompression has started.
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgb.resize(3 * static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb.data() + 3 * static_cast<std::size_t>(out.width) * info.output_scanline;
        // One scanline per call, placed at its own row offset, so rows land top first.
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

DecodedJpeg DecodeJpeg(const std::string& path)
{
    const std::string bytes = ReadWholeFile(path);
    DecodedJpeg decoded;
    // Empty input is reported without handing zero bytes to libjpeg. On failure the partly filled
    // result is still returned, and later size checks fail on it.
    if (bytes.empty() || !DecodeJpegInto(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), decoded)) {
        ADD_FAILURE() << "libjpeg cannot read " << path;
    }
    return decoded;
}

Decoded DecodePng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Decoded decoded;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << "libpng cannot read " << path << ": " << image.message;
        return decoded;
    }
    // The format is set after the header is read, so libpng converts any stored layout to packed
    // RGB with alpha dropped. PNG_IMAGE_SIZE then sizes the buffer for that format.
    image.format = PNG_FORMAT_RGB;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    decoded.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed edge to edge.
    if (png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << "libpng cannot read " << path << ": " << image.message;
    }
    png_image_free(&image);
    return decoded;
}

Decoded DecodeGif(const std::string& path)
{
    Decoded decoded;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    // Only the first frame is read, and it must carry its own colour map. A file relying on a
    // global colour map alone is reported as unreadable.
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || gif->SavedImages[0].ImageDesc.ColorMap == nullptr) {
        ADD_FAILURE() << "giflib cannot read " << path;
        DGifCloseFile(gif, &error);
        return decoded;
    }
    const SavedImage& image = gif->SavedImages[0];
    decoded.width = image.ImageDesc.Width;
    decoded.height = image.ImageDesc.Height;
    for (int i = 0; i < decoded.width * decoded.height; ++i) {
        // Each raster byte indexes the frame's colour map.
        const GifColorType colour = image.ImageDesc.ColorMap->Colors[image.RasterBits[i]];
        decoded.rgb.insert(decoded.rgb.end(), {colour.Red, colour.Green, colour.Blue});
    }
    DGifCloseFile(gif, &error);
    return decoded;
}

Decoded DecodeBmp(const std::string& path)
{
    const std::string bytes = ReadWholeFile(path);
    Decoded decoded;
    if (bytes.size() < kBmpHeaderSize) {
        ADD_FAILURE() << path << " is too short for a BMP";
        return decoded;
    }
    // Width and height sit at offsets 18 and 22 of the header.
    std::memcpy(&decoded.width, bytes.data() + 18, 4);
    std::memcpy(&decoded.height, bytes.data() + 22, 4);
    for (int y = 0; y < decoded.height; ++y) {
        // Rows are taken as 4 bytes per pixel, stored bottom first after the header. At height 3,
        // row y 0 is the third stored row.
        const char* row = bytes.data() + kBmpHeaderSize + 4 * static_cast<std::size_t>(decoded.width) * (decoded.height - 1 - y);
        for (int x = 0; x < decoded.width; ++x) {
            // Bytes are stored blue, green, red, so indices 2, 1, 0 give red, green, blue.
            decoded.rgb.insert(decoded.rgb.end(), {static_cast<std::uint8_t>(row[4 * x + 2]), static_cast<std::uint8_t>(row[4 * x + 1]),
                                                   static_cast<std::uint8_t>(row[4 * x])});
        }
    }
    return decoded;
}

void ExpectPixels(const Decoded& decoded, const TiffImage& image, int tolerance)
{
    // ASSERT leaves only this helper, so the calling test continues after a size mismatch.
    ASSERT_EQ(decoded.width, image.width);
    ASSERT_EQ(decoded.height, image.height);
    int worst = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgba want = image.pixel(x, y);
            const Rgba got = decoded.At(x, y);
            // Keeps the largest difference over any channel. Wanting 200 and getting 197 gives 3,
            // which fails a tolerance of 2. Alpha is never compared.
            worst = std::max({worst, std::abs(want.red - got.red), std::abs(want.green - got.green), std::abs(want.blue - got.blue)});
        }
    }
    EXPECT_LE(worst, tolerance);
}

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override { InstallSilentTiffHandlers(); }

    std::string Tiff(const TiffImage& image)
    {
        // Each call writes the same source.tif, so a second call replaces the first source.
        const std::string path = folder_.File("source.tif");
        WriteTiff(path, image);
        return path;
    }

    ScratchFolder folder_;
};

// --- JPEG -------------------------------------------------------------------------------------

// An odd size cuts through the 8 x 8 blocks; the varied alpha bytes must not reach the colours.
TEST_F(WriterTest, JpegReadsBackCloseToTheSourceAsBaselineColour)
{
    // 37 x 23 is not a multiple of 8, so edge blocks are partial. Alpha is x * 7 + y, different in
    // nearly every pixel.
    const TiffImage image{37, 23, [](int x, int y) { Rgba p = Gradient()(x, y); p.alpha = static_cast<std::uint8_t>(x * 7 + y); return p; }, true};
    const std::string out = folder_.File("out.jpg");
    SaveTiffAsJpeg(Tiff(image), out, 100);
    const DecodedJpeg decoded = DecodeJpeg(out);
    EXPECT_EQ(decoded.components, 3);
    EXPECT_FALSE(decoded.progressive);
    ExpectPixels(decoded, image, 4);
}

struct Quality {
    int given;
    int first_luminance_quantiser;  // of the standard table scaled for the quality in effect
};

class JpegQuality : public WriterTest, public ::testing::WithParamInterface<Quality> {};

TEST_P(JpegQuality, SetsTheQuantisationTables)
{
    const std::string out = folder_.File("out.jpg");
    SaveTiffAsJpeg(Tiff(TiffImage{16, 16, Gradient()}), out, GetParam().given);
    // libjpeg scales the base value 16 by 200 - 2q for q of 50 or more, rounded and at least 1. q
    // 90 gives (16 * 20 + 50) / 100 = 3, and q 100 gives 0, raised to 1.
    EXPECT_EQ(DecodeJpeg(out).first_luminance_quantiser, GetParam().first_luminance_quantiser);
}

// 16 scaled: quality 90 gives 3, 100 gives 1, 50 keeps 16. Zero or less means 90.
INSTANTIATE_TEST_SUITE_P(Qualities, JpegQuality, ::testing::Values(Quality{0, 3}, Quality{-5, 3}, Quality{90, 3}, Quality{100, 1}, Quality{50, 16}));

// libjpeg refuses more than 65500 pixels a side: no file, and the old one keeps its content.
TEST_F(WriterTest, JpegTooWideForLibjpegWritesNothing)
{
    const std::string out = folder_.File("out.jpg");
    WriteWholeFile(out, "old");
    SaveTiffAsJpeg(Tiff(TiffImage{65501, 1, Flat(kRed)}), out, 100);
    EXPECT_EQ(ReadWholeFile(out), "old");
    // Only the two named files exist, so no temporary file is left behind.
    EXPECT_EQ(folder_.Names(), (Names{"out.jpg", "source.tif"}));
}

// --- BMP --------------------------------------------------------------------------------------

class BmpLayout : public WriterTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

std::uint32_t LittleEndianAt(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    // Builds the value from the highest byte down, so bytes 0x36 0 0 0 give 54.
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

TEST_P(BmpLayout, HeaderThenThePixelMemoryUnchanged)
{
    const auto [width, height] = GetParam();
    const PixelAt pixel = [](int x, int y) { return Rgba{static_cast<std::uint8_t>(x + 1), static_cast<std::uint8_t>(y + 1), 7, static_cast<std::uint8_t>(200 + x)}; };
    const std::string tiff = Tiff(TiffImage{width, height, pixel, true});
    const std::string out = folder_.File("out.bmp");
    SaveTiffAsBmp(tiff, out);
    const std::string bytes = ReadWholeFile(out);

    const std::size_t pixel_bytes = 4 * static_cast<std::size_t>(width) * height;
    ASSERT_EQ(bytes.size(), 54 + pixel_bytes);
    // Offsets follow the standard 54-byte BMP header. File size, reserved, pixel offset 54, info
    // size 40, width, height, no compression, image size, and zero resolution and colour counts.
    const std::pair<std::size_t, std::uint32_t> fields[] = {
        {2, 54 + pixel_bytes}, {6, 0}, {10, 54}, {14, 40}, {18, width}, {22, height}, {30, 0}, {34, pixel_bytes}, {38, 0}, {42, 0}, {46, 0}, {50, 0}};
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    for (const auto& [at, value] : fields) {
        EXPECT_EQ(LittleEndianAt(bytes, at, 4), value) << "at offset " << at;
    }
    // One plane, at 32 bits per pixel.
    EXPECT_EQ(LittleEndianAt(bytes, 26, 2), 1u);
    EXPECT_EQ(LittleEndianAt(bytes, 28, 2), 32u);

    const Bitmap bitmap = LoadTiffBitmap(tiff);
    // The BMP pixel data must equal the Bitmap's memory byte for byte, as both hold rows bottom
    // first in blue, green, red, alpha.
    EXPECT_EQ(std::memcmp(bytes.data() + 54, bitmap.Pixels(), pixel_bytes), 0);
    // The first stored pixel is x 0, y height - 1: blue 7, green height, red 1 and alpha 200.
    const char bottom_left[] = {7, static_cast<char>(height), 1, static_cast<char>(200)};
    EXPECT_EQ(bytes.substr(54, 4), std::string(bottom_left, 4));
}

// A 2 x 2 image is a file of 70 bytes; rows 3 pixels wide lie 12 bytes apart.
INSTANTIATE_TEST_SUITE_P(Sizes, BmpLayout, ::testing::Values(std::pair{2, 2}, std::pair{3, 2}));

// Above 4 GiB the header's 32-bit sizes would lie: no header, so no file.
TEST(BmpHeaderTest, RefusesAFileTooLargeForItsSizes)
{
    // 32767 * 32767 * 4 + 54 = 4294705210 fits below 2^32. 65536 * 16384 * 4 is exactly 2^32 and
    // does not fit.
    EXPECT_TRUE(BmpHeader(32767, 32767).has_value());
    EXPECT_FALSE(BmpHeader(65536, 16384).has_value());
}

// --- PNG --------------------------------------------------------------------------------------

struct PngChunk {
    std::string type;
    std::string data;
};

std::vector<PngChunk> ChunksOf(const std::string& bytes)
{
    std::vector<PngChunk> chunks;
    // Starts after the 8-byte signature.
    std::size_t at = 8;
    // Each chunk takes 12 + length bytes: length, type, data and CRC. The CRC is not checked.
    while (at + 12 <= bytes.size()) {
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i) {
            length = length << 8 | static_cast<std::uint8_t>(bytes[at + i]);
        }
        chunks.push_back({bytes.substr(at + 4, 4), bytes.substr(at + 8, length)});
        // A length running past the end makes substr stop at the end while at overshoots, so the
        // check below fails.
        at += 12 + length;
    }
    EXPECT_EQ(at, bytes.size()) << "bytes after the last chunk";
    return chunks;
}

// Inflates the whole zlib stream, which must end exactly with the data.
std::string Inflate(const std::string& stream)
{
    z_stream z{};
    // inflateInit expects a zlib header, not raw deflate or gzip.
    inflateInit(&z);
    std::string out;
    std::vector<char> buffer(1 << 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    int result = Z_OK;
    // Each pass empties up to 64 KiB of output. Any result other than Z_OK ends the loop, and only
    // Z_STREAM_END passes the check below.
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - z.avail_out);
    }
    EXPECT_EQ(result, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the zlib stream";
    inflateEnd(&z);
    return out;
}

class PngOutput : public WriterTest, public ::testing::WithParamInterface<TiffImage> {};

// The whole file: exactly signature, IHDR, IDAT chunks of 65535 bytes but the last, IEND; one zlib
// stream with a 32 KiB window; filter byte 1 on every row; the pixels exact, no alpha.
TEST_P(PngOutput, HoldsTheExactLayoutAndPixels)
{
    const TiffImage& image = GetParam();
    const std::string out = folder_.File("out.png");
    SaveTiffAsPng(Tiff(image), out);
    const std::string bytes = ReadWholeFile(out);
    ASSERT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));

    const std::vector<PngChunk> chunks = ChunksOf(bytes);
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    const std::string ihdr = chunks.front().data;
    ASSERT_EQ(ihdr.size(), 13u);
    // Bit depth 8 and colour type 2 (RGB, no alpha), with compression, filter and interlace
    // methods all 0. Width and height are not checked here.
    const char ihdr_tail[] = {8, 2, 0, 0, 0};
    EXPECT_EQ(ihdr.substr(8), std::string(ihdr_tail, 5));
    EXPECT_EQ(chunks.back().type, "IEND");
    EXPECT_TRUE(chunks.back().data.empty());
    std::string stream;
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].type, "IDAT") << "chunk " << i;
        // All IDAT chunks but the last must be full, at 65535 bytes.
        if (i + 2 < chunks.size()) {
            EXPECT_EQ(chunks[i].data.size(), 65535u) << "chunk " << i;
        }
        stream += chunks[i].data;
    }

    ASSERT_GE(stream.size(), 2u);
    // 0x78 is deflate with window exponent 7 + 8, that is 2^15 bytes.
    EXPECT_EQ(static_cast<std::uint8_t>(stream[0]), 0x78) << "deflate with a 32 KiB window";
    const std::string filtered = Inflate(stream);
    // A filter byte plus 3 bytes per pixel, so width 1024 gives 3073 bytes a row.
    const std::size_t row_bytes = 1 + 3 * static_cast<std::size_t>(image.width);
    ASSERT_EQ(filtered.size(), row_bytes * image.height);
    for (int y = 0; y < image.height; ++y) {
        // Filter type 1 is Sub.
        EXPECT_EQ(filtered[row_bytes * y], 1) << "row " << y;
    }
    // Tolerance 0: PNG is lossless, so every pixel must match.
    ExpectPixels(DecodePng(out), image, 0);
}

// A red pixel whose alpha must leave no trace; noise whose data needs many IDAT chunks; rows that
// repeat every 5 rows, so that the bands after the first lean on the rows before them; rows wider
// than the deflate window whose pixels repeat every 1000, so that a band leans on the last 32 KiB
// of the row before it.
INSTANTIATE_TEST_SUITE_P(Images, PngOutput,
                         ::testing::Values(TiffImage{1, 1, Flat({255, 0, 0, 7}), true}, TiffImage{1024, 1024, Noise()},
                                           TiffImage{1000, 1200, [](int x, int y) { return Noise()(x, y % 5); }},
                                           TiffImage{12000, 90, [](int x, int y) { return Noise()(x % 1000, y); }}));

// --- What all four writers share ----------------------------------------------------------------

struct Writer {
    // Serves as the output file's extension and as the test name.
    const char* name;
    void (*save)(const std::string& tiff, const std::string& output);
    Decoded (*decode)(const std::string& path);
};

void PrintTo(const Writer& writer, std::ostream* out)
{
    *out << writer.name;
}

class EveryWriter : public WriterTest, public ::testing::WithParamInterface<Writer> {
protected:
    std::string Output() const { return folder_.File(std::string("out.") + GetParam().name); }
};

TEST_P(EveryWriter, WritesAFileItsDecoderReads)
{
    const TiffImage image{5, 3, Flat({40, 120, 200, 255})};
    GetParam().save(Tiff(image), Output());
    // A flat colour lets even JPEG stay within 2 of the source.
    ExpectPixels(GetParam().decode(Output()), image, 2);
    EXPECT_EQ(folder_.Names(), (Names{"source.tif", std::string("out.") + GetParam().name}));
}

TEST_P(EveryWriter, UnloadableTiffLeavesTheOutputUntouched)
{
    WriteWholeFile(Output(), "old");
    GetParam().save(folder_.File("missing.tif"), Output());
    // Two saves from a TIFF that does not exist: one over an existing file and one to a new name.
    // Neither may create or change anything.
    GetParam().save(folder_.File("missing.tif"), folder_.File("new"));
    EXPECT_EQ(ReadWholeFile(Output()), "old");
    EXPECT_EQ(folder_.Names(), Names{std::string("out.") + GetParam().name});
}

TEST_P(EveryWriter, MissingOutputFolderWritesNothing)
{
    // The output's folder does not exist.
    GetParam().save(Tiff(TiffImage{2, 2, Flat(kRed)}), folder_.File("missing/out"));
    EXPECT_EQ(folder_.Names(), Names{"source.tif"});
}

// The second file replaces the first as a whole: the result equals a fresh write of the second.
TEST_P(EveryWriter, SecondWriteReplacesTheFirst)
{
    // A first output from a larger, noisy image, so any leftover bytes of it would show if the
    // second write did not replace the file whole.
    GetParam().save(Tiff(TiffImage{64, 64, Noise()}), Output());
    const std::string second = Tiff(TiffImage{3, 2, Flat(kRed)});
    GetParam().save(second, Output());
    GetParam().save(second, folder_.File("fresh"));
    // A fresh write of the same source gives the bytes the replaced file must equal.
    EXPECT_EQ(ReadWholeFile(Output()), ReadWholeFile(folder_.File("fresh")));
}

// The disk fills up part of the way through: the old output stays whole, and nothing is left over.
TEST_P(EveryWriter, FullDiskKeepsTheOldOutput)
{
    // Noise keeps the output large. A BMP of it alone needs 54 + 262144 bytes.
    const std::string tiff = Tiff(TiffImage{256, 256, Noise()});
    FullDiskFolder disk(32 * 1024);
    const std::string out = disk.File("out");
    WriteWholeFile(out, "old");
    GetParam().save(tiff, out);
    EXPECT_EQ(ReadWholeFile(out), "old");
    // Only the old file remains, so no temporary file is left behind.
    EXPECT_EQ(disk.Names(), Names{"out"});
}

TEST_P(EveryWriter, UnwritableFolderKeepsTheOldOutput)
{
    const std::string tiff = Tiff(TiffImage{2, 2, Flat(kRed)});
    UnwritableFolder locked("out", "old");
    // Skipped where neither way of refusing writes works for this process.
    if (!locked.Usable()) {
        GTEST_SKIP() << "this process can neither mount a read-only folder nor be refused a write";
    }
    GetParam().save(tiff, locked.File("out"));
    EXPECT_EQ(ReadWholeFile(locked.File("out")), "old");
    EXPECT_EQ(locked.Names(), Names{"out"});
}

void SaveJpegAt100(const std::string& tiff, const std::string& output)
{
    SaveTiffAsJpeg(tiff, output, 100);
}

Decoded DecodeJpegPixels(const std::string& path)
{
    // Returns the Decoded part alone, to fit Writer's decode pointer type.
    return DecodeJpeg(path);
}

INSTANTIATE_TEST_SUITE_P(Writers, EveryWriter,
                         ::testing::Values(Writer{"jpg", SaveJpegAt100, DecodeJpegPixels}, Writer{"bmp", SaveTiffAsBmp, DecodeBmp},
                                           Writer{"png", SaveTiffAsPng, DecodePng}, Writer{"gif", SaveTiffAsGif, DecodeGif}),
                         [](const ::testing::TestParamInfo<Writer>& info) { return std::string(info.param.name); });

} // namespace
