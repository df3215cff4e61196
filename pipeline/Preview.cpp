#include "Preview.h"

#include "FileSystem.h"
#include "TiffImaging.h"
#include "WorkingFiles.h"

#include <algorithm>
#include <climits>
#include <cmath>

// The width that keeps the picture's proportions at the given height: the quotient first, then the
// product, in long double, rounded to the nearest integer with a tie going to the even neighbour
// (the default rounding mode). A picture without size gets no width.
static int ProportionalWidth(const PictureSize& picture, int height)
{
    if (picture.width <= 0 || picture.height <= 0 || height <= 0) return 0;
    const long double width = static_cast<long double>(picture.width) / picture.height * height;
    return static_cast<int>(std::nearbyint(std::min(width, static_cast<long double>(INT_MAX))));
}

WidgetRect PlacePreview(const PictureSize& picture, const WidgetRect& list, int group_width)
{
    WidgetRect rect;
    rect.height = list.height;
    rect.width = ProportionalWidth(picture, rect.height);
    rect.left = (group_width - rect.width) / 2;
    rect.top = list.top;
    return rect;
}

static void ClosePreview(ConverterWindow& window)
{
    window.SetPreviewVisible(false);
    window.SetListVisible(true);
    window.SetPreviewButtonCaption("View");
    window.SetControlsEnabled(true, EditColour::Window);
}

// Removes the working files of a preview, the picture file included, on every way out; and puts the
// window back to idle unless the picture is shown.
class PreviewCleanUp {
public:
    explicit PreviewCleanUp(ConverterWindow& window) : window_(window) {}
    ~PreviewCleanUp()
    {
        window_.DeleteTempFiles();
        if (!picture_file.empty() && FileExists(picture_file)) DeleteFileAt(picture_file);
        if (!picture_shown) window_.SetControlsEnabled(true, EditColour::Window);
    }
    PreviewCleanUp(const PreviewCleanUp&) = delete;
    PreviewCleanUp& operator=(const PreviewCleanUp&) = delete;

    std::string picture_file;
    bool picture_shown = false;

private:
    ConverterWindow& window_;
};

// Loads the picture into the hidden image, puts the image where the list is, and swaps the two.
static void ShowPicture(ConverterWindow& window, const std::string& picture_file)
{
    const PictureSize picture = window.LoadPreviewPicture(picture_file);
    window.SetPreviewGeometry(PlacePreview(picture, window.ListGeometry(), window.FileGroupWidth()));
    window.SetListVisible(false);
    window.SetPreviewVisible(true);
}

static void StartPreview(ConverterWindow& window)
{
    if (window.RowCount() == 0) return;
    // The row selected now is the one shown, whatever is clicked while messages are pumped.
    const int row = window.SelectedRow();
    if (row < 0) {
        window.ShowInformation("Please select one NEF file to view.");
        return;
    }
    if (!window.CheckDecoder()) return;
    window.SetControlsEnabled(false, EditColour::ButtonFace);
    PreviewCleanUp clean_up(window);
    window.Temp_File = MakeTempFileName("temp.nef");
    window.Temp_TIFF = ReplaceExtension(window.Temp_File, ".tiff");
    clean_up.picture_file = ReplaceExtension(window.Temp_File, ".jpg");
    window.DeleteTempFiles();
    window.Source_File = window.RowFolder(row) + window.RowFileName(row);
    CopyFileReplacing(window.Source_File, window.Temp_File);
    if (!window.RunDecoder()) return;
    SaveTiffAsJpeg(window.Temp_TIFF, clean_up.picture_file, 0);
    ShowPicture(window, clean_up.picture_file);
    window.SetPreviewButtonCaption("Close");
    window.EnablePreviewButton();
    clean_up.picture_shown = true;
    window.SetNormalCursor();
}

void ConverterWindow::PreviewButtonClick()
{
    if (PreviewButtonCaption() == "Close") {
        ClosePreview(*this);
    } else {
        StartPreview(*this);
    }
}
