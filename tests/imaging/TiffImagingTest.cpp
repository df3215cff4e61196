/*
 * Checks that LoadTiffBitmap turns a TIFF into a Bitmap, and that Bitmap and SwapRedBlue behave at
 * their edges. TiffLoadTest installs the silent handlers once per process and gives each test a
 * scratch folder. Tests write a TIFF through the fixtures, load it, and read pixels back with
 * PixelOf, which undoes the Bitmap's bottom-first, blue-green-red-alpha layout. Refusals must
 * raise their exact ImagingError message, keep the count of open descriptors unchanged, and leave
 * the path as they found it.
 */
#include "TiffImaging.h"

#include "fakes/ScratchFolder.h"
#include "imaging/TiffFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};

// The pixel x, y (from the top left) read from the Bitmap's memory as laid out: rows bottom first,
// width words apart, each word blue, green, red, alpha.
Rgba PixelOf(const Bitmap& bitmap, int x, int y)
{
    // Row y from the top is row Height() - 1 - y in memory. In a 3 x 4 bitmap, pixel 0, 0 is word
    // 3 * 3 = 9, the first word of the last row.
    const std::size_t index = static_cast<std::size_t>(bitmap.Height() - 1 - y) * static_cast<std::size_t>(bitmap.Width()) + x;
    std::uint8_t bytes[4];
    std::memcpy(bytes, bitmap.Pixels() + index, 4);
    // Memory holds blue, green, red, alpha, so bytes 2 and 0 are swapped back into Rgba order.
    return {bytes[2], bytes[1], bytes[0], bytes[3]};
}

std::size_t OpenDescriptors()
{
    // Counts entries under /proc/self/fd, so this works only where that folder exists. The
    // iterator's own descriptor is counted on each call alike, so only differences matter.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

void InstallHandlersOnce()
{
    // A function-local static is initialised once, so the comma expression installs the handlers
    // on the first call only, however many tests run.
    static const bool installed = (InstallSilentTiffHandlers(), true);
    (void)installed;
}

class TiffLoadTest : public ::testing::Test {
protected:
    void SetUp() override { InstallHandlersOnce(); }
    ScratchFolder folder_;
};

TEST(BitmapTest, NewPixelMemoryIsWhite)
{
    const Bitmap bitmap(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const Rgba p = PixelOf(bitmap, x, y);
            // Alpha is zeroed on both sides, so only the colour of new memory is checked.
            EXPECT_EQ((Rgba{p.red, p.green, p.blue, 0}), (Rgba{255, 255, 255, 0})) << x << "," << y;
        }
    }
}

struct Size {
    std::int32_t width;
    std::int32_t height;
};

class RefusedBitmapSize : public ::testing::TestWithParam<Size> {};

TEST_P(RefusedBitmapSize, RaisesTheBitmapError)
{
    try {
        // Any other exception type escapes the catch and fails the test as an error.
        Bitmap bitmap(GetParam().width, GetParam().height);
        FAIL() << "a Bitmap was made";
    } catch (const ImagingError& error) {
        EXPECT_STREQ(error.what(), "Unable to create TBitmap buffer");
    }
}

// The last is more memory than any machine has.
INSTANTIATE_TEST_SUITE_P(Sizes, RefusedBitmapSize,
                         ::testing::Values(Size{0, 1}, Size{1, 0}, Size{-1, 5}, Size{kInt32Max, kInt32Max}));

TEST(SwapRedBlueTest, ExchangesBytesZeroAndTwoOfEachCountedWord)
{
    std::uint8_t words[3][4] = {{1, 2, 3, 4}, {0xAA, 0xBB, 0xCC, 0xDD}, {9, 8, 7, 6}};
    // The counts 2 and 1 cover two words, so the third word must keep its bytes.
    SwapRedBlue(2, 1, reinterpret_cast<std::uint32_t*>(words));
    const std::uint8_t expected[3][4] = {{3, 2, 1, 4}, {0xCC, 0xBB, 0xAA, 0xDD}, {9, 8, 7, 6}};
    EXPECT_EQ(std::memcmp(words, expected, sizeof words), 0);

    // A zero count must touch no word, so the null pointer is never read.
    SwapRedBlue(0, 5, nullptr);
    SwapRedBlue(5, 0, nullptr);
}

TEST_F(TiffLoadTest, RedPixelBecomesBlueGreenRedAlphaBytes)
{
    const std::string path = folder_.File("red.tif");
    WriteTiff(path, TiffImage{1, 1, Flat(kRed)});
    const Bitmap bitmap = LoadTiffBitmap(path);
    ASSERT_EQ(bitmap.Width(), 1);
    ASSERT_EQ(bitmap.Height(), 1);
    const std::uint8_t expected[] = {0, 0, 255, 255};
    EXPECT_EQ(std::memcmp(bitmap.Pixels(), expected, 4), 0);
}

// Every pixel distinct in an odd width: rows lie bottom first, exactly width words apart, and the
// top-left pixel is the first word of the last row.
TEST_F(TiffLoadTest, RowsLieBottomFirstWithoutGaps)
{
    const std::string path = folder_.File("layout.tif");
    const PixelAt pixel = [](int x, int y) { return Rgba{static_cast<std::uint8_t>(10 * x + 1), static_cast<std::uint8_t>(10 * y + 2), 99, 255}; };
    // One row per strip, so the loader must join four strips in order.
    WriteTiff(path, TiffImage{3, 4, pixel, false, 1});
    const Bitmap bitmap = LoadTiffBitmap(path);
    ASSERT_EQ(bitmap.Width(), 3);
    ASSERT_EQ(bitmap.Height(), 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(PixelOf(bitmap, x, y), pixel(x, y)) << x << "," << y;
        }
    }
    // Word 9 is row 3 of width 3. Read as a little-endian word, red 1, green 2 and blue 99 (0x63)
    // give 0x010263.
    EXPECT_EQ(bitmap.Pixels()[3 * 3] & 0x00FFFFFF, 0x00010263u);  // the top-left marker: red 1, green 2, blue 99
}

TEST_F(TiffLoadTest, AlphaSampleLandsInByteThree)
{
    const std::string path = folder_.File("alpha.tif");
    const PixelAt pixel = [](int x, int) { return x == 0 ? Rgba{100, 50, 25, 128} : Rgba{0, 0, 0, 0}; };
    // Alpha is written as associated, yet the colours must come back exactly as written, not
    // divided by alpha.
    WriteTiff(path, TiffImage{2, 1, pixel, true});
    const Bitmap bitmap = LoadTiffBitmap(path);
    EXPECT_EQ(PixelOf(bitmap, 0, 0), (Rgba{100, 50, 25, 128}));
    EXPECT_EQ(PixelOf(bitmap, 1, 0), (Rgba{0, 0, 0, 0}));
}

TEST_F(TiffLoadTest, OnlyTheFirstImageIsRead)
{
    const std::string path = folder_.File("several.tif");
    WriteTiff(path, {TiffImage{1, 1, Flat(kRed)}, TiffImage{2, 2, Flat(kGreen)}});
    const Bitmap bitmap = LoadTiffBitmap(path);
    ASSERT_EQ(bitmap.Width(), 1);
    ASSERT_EQ(bitmap.Height(), 1);
    EXPECT_EQ(PixelOf(bitmap, 0, 0), kRed);
}

TEST_F(TiffLoadTest, PathOutsideAsciiOpensLikeAnyOther)
{
    const std::string path = folder_.File("Bildsch\xC3\xB6ne \xE5\x86\x99\xE7\x9C\x9F.tif");
    WriteTiff(path, TiffImage{1, 1, Flat(kGreen)});
    EXPECT_EQ(PixelOf(LoadTiffBitmap(path), 0, 0), kGreen);
}

// A file cut off after its second strip: the rows read are there, and no error.
TEST_F(TiffLoadTest, DamagedDataStillGivesTheRowsThatCouldBeRead)
{
    const std::string path = folder_.File("cut.tif");
    CraftedTiff crafted{4, 4, 1, 4, true, 0x40};
    WriteCraftedTiff(path, crafted);
    // Removing 2 * 4 * 3 = 24 bytes drops the last two strips of 4 RGB pixels each, so only rows 0
    // and 1 keep their data.
    crafted.cut_after = std::filesystem::file_size(path) - 2 * 4 * 3;
    WriteCraftedTiff(path, crafted);
    const Bitmap bitmap = LoadTiffBitmap(path);
    ASSERT_EQ(bitmap.Width(), 4);
    ASSERT_EQ(bitmap.Height(), 4);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(PixelOf(bitmap, x, 0), (Rgba{0x40, 0x40, 0x40, 255}));
        EXPECT_EQ(PixelOf(bitmap, x, 1), (Rgba{0x40, 0x40, 0x40, 255}));
    }
}

struct BadFile {
    const char* name;
    std::function<void(const std::string& path)> make;  // null: nothing is made
    const char* expected;  // "open" for the open error, else the message
};

void PrintTo(const BadFile& file, std::ostream* out)
{
    *out << file.name;
}

class UnloadableFile : public TiffLoadTest, public ::testing::WithParamInterface<BadFile> {};

// Each refusal raises its fixed message, leaves no descriptor open and creates nothing.
TEST_P(UnloadableFile, RaisesItsErrorAndLeavesNothingOpen)
{
    const std::string path = folder_.File(GetParam().name);
    if (GetParam().make) {
        GetParam().make(path);
    }
    // "open" stands for the open message, which embeds the full path.
    const std::string expected = std::string(GetParam().expected) == "open" ? "Unable to open file '" + path + "'" : GetParam().expected;
    // Counted after make runs, so only descriptors the loader leaves open change the count.
    const std::size_t descriptors = OpenDescriptors();
    try {
        LoadTiffBitmap(path);
        ADD_FAILURE() << "a Bitmap was loaded";
    } catch (const ImagingError& error) {
        EXPECT_EQ(error.what(), expected);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    // With no make, the path must still not exist: loading must never create a file.
    EXPECT_EQ(std::filesystem::exists(path), static_cast<bool>(GetParam().make));
}

const char* const kBitmapError = "Unable to create TBitmap buffer";

// A header alone, claiming one strip of all the rows.
std::function<void(const std::string&)> Crafted(std::uint32_t width, std::uint32_t height)
{
    // Rows per strip of 0xFFFFFFFF makes the strip byte count clamp to UINT32_MAX, and no strip
    // data is written. The file is a header alone, however large the image it claims.
    return [=](const std::string& path) { WriteCraftedTiff(path, CraftedTiff{width, height, 0xFFFFFFFFu, 1, false}); };
}

// Zero sizes fail as unopenable, while sizes past int32 or past memory fail at the Bitmap. 2^20 x
// 2^20 pixels of 4 bytes is 4 TiB. Width 2^30 + 1 needs 3 * (2^30 + 1) bytes per RGB row.
INSTANTIATE_TEST_SUITE_P(
    Files, UnloadableFile,
    ::testing::Values(
        BadFile{"missing.tif", nullptr, "open"},
        BadFile{"empty.tif", [](const std::string& p) { WriteWholeFile(p, ""); }, "open"},
        BadFile{"text.tif", [](const std::string& p) { WriteWholeFile(p, "This is not a picture.\n"); }, "open"},
        BadFile{"folder.tif", [](const std::string& p) { std::filesystem::create_directory(p); }, "open"},
        BadFile{"fifo.tif", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "open"},
        BadFile{"zero-width.tif", Crafted(0, 4), "open"},
        BadFile{"zero-height.tif", Crafted(4, 0), "open"},
        BadFile{"wider-than-int32.tif", Crafted(0x80000000u, 1), kBitmapError},
        BadFile{"taller-than-int32.tif", Crafted(1, 0x80000000u), kBitmapError},
        BadFile{"beyond-memory.tif", Crafted(1u << 20, 1u << 20), kBitmapError},
        BadFile{"too-wide-for-libtiff-rows.tif", Crafted((1u << 30) + 1, 2), kBitmapError}),
    [](const ::testing::TestParamInfo<BadFile>& info) {
        std::string name = info.param.name;
        // Test names may hold only letters, digits and underscores, so "zero-width.tif" becomes
        // "zero_width_tif".
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

} // namespace
