// The window as the conversion pipeline sees it: its working fields, the pipeline's handlers, and
// the few toolkit operations they need. The Qt window implements the operations; tests fake them.
#pragma once

#include <string>

// The two background colours of the folder edit.
enum class EditColour {
    ButtonFace,  // busy
    Window,      // idle
};

struct PictureSize {
    int width = 0;
    int height = 0;
};

struct WidgetRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class ConverterWindow {
public:
    virtual ~ConverterWindow() = default;

    // Paths handed between the handlers; folders end in a separator.
    std::string App_Path;
    std::string Last_Path;
    std::string Temp_File;
    std::string Temp_TIFF;
    std::string Source_File;
    std::string Dest_File;
    std::string Dest_Folder;

    // Handlers and helpers that the pipeline implements.
    void DeleteTempFiles();
    bool CheckDecoder();
    bool RunDecoder();
    void ConvertButtonClick();
    void PreviewButtonClick();

    // Busy (false, ButtonFace) or idle (true, Window) state; pumps messages once at its end.
    virtual void SetControlsEnabled(bool enabled, EditColour colour) = 0;

    // Message boxes; Confirm is true only for Yes.
    virtual void ShowInformation(const std::string& text) = 0;
    virtual void ShowError(const std::string& text) = 0;
    virtual bool Confirm(const std::string& text) = 0;

    // Processes what is queued, then returns.
    virtual void ProcessMessages() = 0;

    // The white-balance check boxes: wCheckBox and aCheckBox.
    virtual bool CameraWhiteBalanceChecked() const = 0;
    virtual bool AverageWhiteBalanceChecked() const = 0;

    // The output folder edit.
    virtual std::string FolderText() const = 0;
    virtual void SetFolderText(const std::string& text) = 0;

    // The source list: rows hold a file name and its folder (ending in a separator).
    virtual int RowCount() const = 0;
    virtual std::string RowFileName(int row) const = 0;
    virtual std::string RowFolder(int row) const = 0;
    virtual int SelectedRow() const = 0;  // -1 when no row is selected
    virtual void SelectRow(int row) = 0;

    // The item index of the output format choice: 0 JPEG, 1 BMP, 2 GIF, 3 PNG, 4 TIFF.
    virtual int FormatIndex() const = 0;

    // Application title and window caption.
    virtual std::string ApplicationTitle() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;

    // Opens a file with the desktop's default program; the result is not looked at.
    virtual void ShellOpen(const std::string& path) = 0;

    // The preview: the button whose caption is its mode, the image that takes the list's place.
    virtual std::string PreviewButtonCaption() const = 0;
    virtual void SetPreviewButtonCaption(const std::string& caption) = 0;
    virtual void EnablePreviewButton() = 0;
    virtual void SetNormalCursor() = 0;
    // Loads a picture file into the preview image; raises std::runtime_error when it cannot.
    virtual PictureSize LoadPreviewPicture(const std::string& path) = 0;
    virtual WidgetRect ListGeometry() const = 0;   // within the file group box
    virtual int FileGroupWidth() const = 0;
    virtual void SetPreviewGeometry(const WidgetRect& rect) = 0;
    virtual void SetListVisible(bool visible) = 0;
    virtual void SetPreviewVisible(bool visible) = 0;
};
