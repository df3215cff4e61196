/*
 * Tests the raw-file preview in two ways: PlacePreview's geometry through a table of cases, and
 * the window's PreviewButtonClick on the real decoder with sample files. PreviewRun fills a fake
 * window with two sample rows, one portrait raw and one the decoder cannot read. PictureWindow
 * makes each picture load read the decoded JPEG from disk. After a click, the tests check the
 * state the fake window records, the messages shown, and that no working file is left. A second
 * click closes the preview and returns to the list.
 */
#include "Preview.h"

#include "ProgramFolder.h"
#include "WorkingFiles.h"
#include "fakes/FakeConverterWindow.h"
#include "fakes/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

// Found by argument-dependent lookup, so beside WidgetRect in the global namespace.
static bool operator==(const WidgetRect& a, const WidgetRect& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// Lets gtest print a rectangle in failure messages.
static std::ostream& operator<<(std::ostream& out, const WidgetRect& r)
{
    return out << "{left " << r.left << ", top " << r.top << ", width " << r.width << ", height " << r.height << "}";
}

namespace {

// The samples folder comes from a compile-time macro, and the runs are skipped when either sample
// is absent.
const fs::path kSamples = QUORVANE_SAMPLES_DIR;
const fs::path kPortrait = kSamples / "synthetic/portrait-rot90-640x424.NEF";
const fs::path kUndecodable = kSamples / "bad/d70s-no-raw-data.nef";

// ---- Placement ----

struct PlacementCase {
    const char* name;
    PictureSize picture;
    WidgetRect list;
    int group_width;
    WidgetRect expected;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class Placement : public testing::TestWithParam<PlacementCase> {};

// The expected rectangles follow one rule. Height and top are the list's. Width is the height
// times the picture's width over its height, rounded half to even. Left centres that width in the
// group width, halving toward zero.
TEST_P(Placement, KeepsProportionsCentredWhereTheListIs)
{
    const PlacementCase& c = GetParam();
    EXPECT_EQ(PlacePreview(c.picture, c.list, c.group_width), c.expected);
}

const WidgetRect kList{12, 21, 357, 164};

// Landscape gives 164 × 4928 / 3264 = 247.6 → 248, and left (383 − 248) / 2 = 67.5 → 67.
// ListElsewhere shows left depends on the group width alone: (300 − 200) / 2 = 50, ignoring the
// list's left of 5. A 0 × 0 picture gives width 0 and left 191. For INT_MAX × 1 the width is
// capped at the int maximum rather than 164 times it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    testing::ValuesIn(std::vector<PlacementCase>{
        {"Landscape", {4928, 3264}, kList, 383, {67, 21, 248, 164}},  // 247.6
        {"Portrait", {3264, 4928}, kList, 383, {137, 21, 109, 164}},  // 108.6
        {"TieGoesDownToEven", {1, 8}, kList, 383, {181, 21, 20, 164}},   // 20.5
        {"TieGoesUpToEven", {3, 8}, kList, 383, {160, 21, 62, 164}},     // 61.5
        {"WiderThanTheGroupHalvesTowardZero", {400, 164}, kList, 383, {-8, 21, 400, 164}},
        {"ListElsewhere", {2, 1}, {5, 40, 100, 100}, 300, {50, 40, 200, 100}},
        {"PictureWithoutSize", {0, 0}, kList, 383, {191, 21, 0, 164}},
        {"WidthBeyondAnInt", {2147483647, 1}, kList, 383, {(383 - 2147483647) / 2, 21, 2147483647, 164}},
    }),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// ---- The preview on the real decoder ----

// Width and height from a JPEG's frame header; 0 x 0 when there is none.
PictureSize JpegSize(const std::string& bytes)
{
    std::size_t at = 2;
    // Starts past the first two bytes and walks segment by segment while each begins with 0xFF.
    // The bound keeps every byte read, up to at + 8, inside the string.
    while (at + 9 < bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xFF) {
        const auto byte = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(bytes[at + i])); };
        // Width comes from bytes 7–8 of the segment and height from bytes 5–6, both big-endian.
        // Any other segment is skipped by its two-byte length plus the two marker bytes.
        if (byte(1) >= 0xC0 && byte(1) <= 0xC2) return {byte(7) << 8 | byte(8), byte(5) << 8 | byte(6)};
        at += 2 + static_cast<std::size_t>(byte(2) << 8 | byte(3));
    }
    return {};
}

// The fake window that really opens the picture file it is given, as the window's image would.
class PictureWindow : public FakeConverterWindow {
public:
    // The base call comes first so the fake still handles the load as usual. A file with no frame
    // header gives width 0 and raises, as a failed load would.
    PictureSize LoadPreviewPicture(const std::string& path) override
    {
        FakeConverterWindow::LoadPreviewPicture(path);
        const PictureSize size = JpegSize(ReadWholeFile(path));
        if (size.width == 0) throw std::runtime_error("not a JPEG picture: " + path);
        return size;
    }
};

class PreviewRun : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipped rather than failed when the samples are absent. Each row holds the file name and
        // its folder with a trailing "/".
        if (!fs::exists(kPortrait) || !fs::exists(kUndecodable)) GTEST_SKIP() << "samples absent: " << kSamples;
        window_.App_Path = ProgramFolder();
        window_.rows = {{kPortrait.filename().string(), kPortrait.parent_path().string() + "/"},
                        {kUndecodable.filename().string(), kUndecodable.parent_path().string() + "/"}};
    }
    void ExpectNoWorkingFilesLeft() const
    {
        // The .jpg beside Temp_File is the decoded preview, and all three files must be gone once
        // the click returns.
        for (const std::string& path : {window_.Temp_File, window_.Temp_TIFF, ReplaceExtension(window_.Temp_File, ".jpg")})
            EXPECT_FALSE(fs::exists(path)) << path;
    }
    void ExpectListMode() const
    {
        EXPECT_EQ(window_.preview_caption, "View");
        EXPECT_TRUE(window_.list_visible);
        EXPECT_FALSE(window_.preview_visible);
        EXPECT_TRUE(window_.enabled);
        EXPECT_TRUE(window_.normal_cursor);
        EXPECT_EQ(window_.edit_colour, EditColour::Window);
    }

    PictureWindow window_;
};

TEST_F(PreviewRun, ShowsTheSelectedFileThenCloses)
{
    window_.selected_row = 0;
    window_.format_index = 4;  // the preview is a JPEG whatever the output format
    // A click on another row while messages are pumped does not change the file shown.
    window_.on_pump = [&] { window_.selected_row = 1; };

    window_.PreviewButtonClick();

    EXPECT_TRUE(window_.errors.empty());
    EXPECT_EQ(window_.Source_File, kPortrait.string());
    ASSERT_EQ(window_.loaded_pictures.size(), 1u);
    EXPECT_EQ(window_.loaded_pictures[0], ReplaceExtension(window_.Temp_File, ".jpg"));
    // Matches the Portrait placement: 164 × 424 / 640 = 108.65 → 109 wide, and left (383 − 109) /
    // 2 = 137.
    EXPECT_EQ(window_.preview_geometry, (WidgetRect{137, 21, 109, 164}));  // 424 x 640
    EXPECT_FALSE(window_.list_visible);
    EXPECT_TRUE(window_.preview_visible);
    EXPECT_EQ(window_.preview_caption, "Close");
    EXPECT_TRUE(window_.preview_button_enabled);
    EXPECT_TRUE(window_.normal_cursor);
    EXPECT_FALSE(window_.enabled);  // every other control stays disabled while the picture is shown
    EXPECT_TRUE(window_.captions.empty());
    ExpectNoWorkingFilesLeft();

    // The second click closes the preview without loading another picture.
    window_.PreviewButtonClick();

    ExpectListMode();
    // The window was disabled once for the whole showing and enabled once on closing.
    EXPECT_EQ(window_.enabled_states, (std::vector<bool>{false, true}));
    EXPECT_EQ(window_.loaded_pictures.size(), 1u);
}

struct FailureCase {
    const char* name;
    int rows;             // of the two prepared
    int selected;
    bool load_fails;
    std::vector<std::string> informations;
    std::size_t errors;   // boxes shown by the decoder run
    std::vector<bool> enabled_states;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class PreviewFailure : public PreviewRun, public testing::WithParamInterface<FailureCase> {};

// Each case must end in list mode with no working file left, whether the click returned early,
// failed in the decoder or threw.
TEST_P(PreviewFailure, EndsInListModeWithNothingLeft)
{
    const FailureCase& c = GetParam();
    // Resizing to 0 rows makes the empty-list case, and a selected value of −1 means no row is
    // chosen.
    window_.rows.resize(static_cast<std::size_t>(c.rows));
    window_.selected_row = c.selected;
    window_.picture_load_fails = c.load_fails;

    if (c.load_fails) {
        // PictureWindow's runtime_error propagates out of the click, yet the window state is still
        // restored and the working files removed.
        EXPECT_THROW(window_.PreviewButtonClick(), std::runtime_error);
    } else {
        window_.PreviewButtonClick();
    }

    EXPECT_EQ(window_.informations, c.informations);
    EXPECT_EQ(window_.errors.size(), c.errors);
    EXPECT_EQ(window_.enabled_states, c.enabled_states);
    ExpectListMode();
    ExpectNoWorkingFilesLeft();
}

// An empty list gives no message and never disables the window, and no selection gives one
// information message. The undecodable file shows one error box. Both cases that reach the decoder
// disable the window and then enable it again.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewFailure,
    testing::ValuesIn(std::vector<FailureCase>{
        {"EmptyListDoesNothing", 0, -1, false, {}, 0, {}},
        {"NoSelectedRow", 2, -1, false, {"Please select one NEF file to view."}, 0, {}},
        {"UndecodableFile", 2, 1, false, {}, 1, {false, true}},
        {"PictureThatCannotBeLoaded", 2, 0, true, {}, 0, {false, true}},
    }),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(PreviewRun, AWorkingFolderThatCannotBeMadeLeavesTheWindowIdle)
{
    window_.selected_row = 0;
    const ScratchFolder scratch;
    // A plain file stands where the scoped temporary folder points, so no working folder can be
    // made below it and the click throws system_error.
    const std::string blocker = scratch.File("blocker");
    WriteWholeFile(blocker, "a file where the temporary folder should be");
    {
        const ScopedTmpdir tmpdir(blocker);
        EXPECT_THROW(window_.PreviewButtonClick(), std::system_error);
    }
    // Even after that throw, the window has been disabled and enabled again.
    EXPECT_EQ(window_.enabled_states, (std::vector<bool>{false, true}));
    ExpectListMode();
}

}  // namespace
