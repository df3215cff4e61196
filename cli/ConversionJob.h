// One job of a run: a window without a screen that takes files one at a time down the window's
// own road (copy, decoder, writer, success test) with temporary names of its own.
#pragma once

#include "ConversionPlan.h"
#include "ConverterWindow.h"

#include <atomic>
#include <string>

enum class FileOutcome {
    Converted,
    Failed,
    Interrupted,  // the run was stopped while the file was in work; nothing was written
};

struct FileResult {
    FileOutcome outcome = FileOutcome::Failed;
    std::string message;  // why it failed
};

class ConversionJob : public ConverterWindow {
public:
    // The program folder as App_Path, fresh temporary names from MakeTempFileName. Raises
    // std::system_error when either cannot be had.
    ConversionJob(int format_index, bool camera_white_balance, bool average_white_balance);
    // Removes the job's temporary files and the placeholder that reserved their names.
    ~ConversionJob() override;
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;

    // Converts one file. Once stopping is set, a rendering that was in work is not written.
    // Never raises.
    FileResult Convert(const PlannedFile& file, const std::atomic<bool>& stopping);

    // The last error the pipeline reported.
    const std::string& LastError() const { return last_error_; }

    // What the pipeline reports goes to the job's last error; there is nobody to ask or show.
    void ShowError(const std::string& text) override { last_error_ = text; }
    void ShowInformation(const std::string&) override {}
    bool Confirm(const std::string&) override { return false; }
    bool CameraWhiteBalanceChecked() const override { return camera_white_balance_; }
    bool AverageWhiteBalanceChecked() const override { return average_white_balance_; }
    int FormatIndex() const override { return format_index_; }

    // The rest of the window has no part in a job.
    void SetControlsEnabled(bool, EditColour) override {}
    void ProcessMessages() override {}
    std::string FolderText() const override { return Dest_Folder; }
    void SetFolderText(const std::string&) override {}
    int RowCount() const override { return 0; }
    std::string RowFileName(int) const override { return {}; }
    std::string RowFolder(int) const override { return {}; }
    int SelectedRow() const override { return -1; }
    void SelectRow(int) override {}
    std::string ApplicationTitle() const override { return "quorvane-cli"; }
    void SetCaption(const std::string&) override {}
    void ShellOpen(const std::string&) override {}
    std::string PreviewButtonCaption() const override { return {}; }
    void SetPreviewButtonCaption(const std::string&) override {}
    void EnablePreviewButton() override {}
    void SetNormalCursor() override {}
    PictureSize LoadPreviewPicture(const std::string&) override { return {}; }
    WidgetRect ListGeometry() const override { return {}; }
    int FileGroupWidth() const override { return 0; }
    void SetPreviewGeometry(const WidgetRect&) override {}
    void SetListVisible(bool) override {}
    void SetPreviewVisible(bool) override {}

private:
    FileResult ConvertRendered(const PlannedFile& file);

    int format_index_;
    bool camera_white_balance_;
    bool average_white_balance_;
    std::string last_error_;
};
