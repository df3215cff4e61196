#include "BatchConversion.h"

#include "AtomicFile.h"
#include "ConverterWindow.h"
#include "FileSystem.h"
#include "TiffImaging.h"
#include "WorkingFiles.h"

#include <cstddef>
#include <exception>
#include <fstream>
#include <optional>
#include <vector>

static constexpr std::size_t kCopyBlock = std::size_t{1} << 20;

// The decoder's TIFF copied as it is, into a temporary file beside the output that replaces the
// output only once the whole copy is written.
static void CopyTiff(const std::string& temp_tiff, const std::string& dest_file)
{
    std::ifstream source(temp_tiff, std::ios::binary);
    if (!source) return;
    AtomicFile output(dest_file);
    std::vector<char> block(kCopyBlock);
    while (source.read(block.data(), static_cast<std::streamsize>(block.size())) || source.gcount() > 0) {
        output.Write(block.data(), static_cast<std::size_t>(source.gcount()));
    }
    if (!source.eof() || source.bad()) return;
    output.Commit();
}

void WriteOutputFile(int format_index, const std::string& temp_tiff, const std::string& dest_file,
                     int jpeg_quality)
{
    switch (format_index) {
    case 1:
        SaveTiffAsBmp(temp_tiff, dest_file);
        return;
    case 2:
        SaveTiffAsGif(temp_tiff, dest_file);
        return;
    case 3:
        SaveTiffAsPng(temp_tiff, dest_file);
        return;
    case 4:
        try {
            CopyTiff(temp_tiff, dest_file);
        } catch (const std::exception&) {
            // Nothing replaced the output; the success test tells.
        }
        return;
    default:
        SaveTiffAsJpeg(temp_tiff, dest_file, jpeg_quality);
        return;
    }
}

bool WriteOutputFileChecked(int format_index, const std::string& temp_tiff, const std::string& dest_file,
                            int jpeg_quality)
{
    // Every write puts a new file in place, so an output still holding the identity it had before
    // is an old one that the write failed to replace.
    const std::optional<FileIdentity> before = IdentityOf(dest_file);
    WriteOutputFile(format_index, temp_tiff, dest_file, jpeg_quality);
    return OutputExists(dest_file) && IdentityOf(dest_file) != before;
}

static std::string TrimControlCharacters(const std::string& text)
{
    const auto kept = [](char c) { return static_cast<unsigned char>(c) > 32; };
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && !kept(text[first])) ++first;
    while (end > first && !kept(text[end - 1])) --end;
    return text.substr(first, end - first);
}

// The output path of the first row, in list order, whose output file already exists; empty when
// there is none.
static std::string FirstExistingOutput(const ConverterWindow& window)
{
    const int format_index = window.FormatIndex();
    for (int row = 0; row < window.RowCount(); ++row) {
        std::string output = OutputFileName(window.Dest_Folder, window.RowFileName(row), format_index);
        if (FileExists(output)) return output;
    }
    return {};
}

// The checks before a batch, each answering the user itself; sets Dest_Folder. True when the
// batch may start.
static bool PrepareBatch(ConverterWindow& window)
{
    const std::string folder = TrimControlCharacters(window.FolderText());
    window.SetFolderText(folder);
    if (window.RowCount() == 0) {
        window.ShowInformation("Please select one or more NEF image files.");
        return false;
    }
    if (folder.empty()) {
        window.ShowInformation("Please input a output folder.");
        return false;
    }
    window.Dest_Folder = folder.back() == kPathDelimiter ? folder : folder + kPathDelimiter;
    if (DirectoryExists(folder)) {
        const std::string existing = FirstExistingOutput(window);
        if (!existing.empty() &&
            !window.Confirm("Some output files already exist, such as \"" + existing +
                            "\", do you want to overwrite it?")) {
            return false;
        }
    } else {
        if (!window.Confirm("The output folder \"" + folder + "\" does not exist, do you want to create it?")) {
            return false;
        }
        ForceDirectories(folder);
    }
    if (!DirectoryExists(folder)) {
        window.ShowInformation("The output folder does not exist.");
        return false;
    }
    return window.CheckDecoder();
}

// Puts the window back as the batch found it: no working files, the plain caption, idle. Runs once,
// at the end of a complete pass or on whatever way leaves the batch early.
class BatchCleanUp {
public:
    explicit BatchCleanUp(ConverterWindow& window) : window_(window) {}
    ~BatchCleanUp() { Run(); }
    BatchCleanUp(const BatchCleanUp&) = delete;
    BatchCleanUp& operator=(const BatchCleanUp&) = delete;

    void Run()
    {
        if (done_) return;
        done_ = true;
        window_.DeleteTempFiles();
        window_.SetCaption(window_.ApplicationTitle());
        window_.SetControlsEnabled(true, EditColour::Window);
    }

private:
    ConverterWindow& window_;
    bool done_ = false;
};

// One row of the batch. False when the decoder could not render it, which ends the batch.
static bool ConvertRow(ConverterWindow& window, int row, int& converted)
{
    window.SelectRow(row);
    window.ProcessMessages();
    window.DeleteTempFiles();
    const std::string file_name = window.RowFileName(row);
    window.Source_File = window.RowFolder(row) + file_name;
    window.SetCaption(window.ApplicationTitle() + " - Converting " + file_name);
    window.ProcessMessages();
    CopyFileReplacing(window.Source_File, window.Temp_File);
    if (!window.RunDecoder()) return false;
    const int format_index = window.FormatIndex();
    window.Dest_File = OutputFileName(window.Dest_Folder, file_name, format_index);
    if (WriteOutputFileChecked(format_index, window.Temp_TIFF, window.Dest_File)) {
        ++converted;
    } else {
        window.ShowError("Failed to create the output file from \"" + window.Source_File + "\".");
    }
    return true;
}

void ConverterWindow::ConvertButtonClick()
{
    if (!PrepareBatch(*this)) return;
    SetControlsEnabled(false, EditColour::ButtonFace);
    BatchCleanUp clean_up(*this);
    Temp_File = MakeTempFileName("temp.nef");
    Temp_TIFF = ReplaceExtension(Temp_File, ".tiff");
    int converted = 0;
    const int rows = RowCount();
    for (int row = 0; row < rows; ++row) {
        if (!ConvertRow(*this, row, converted)) return;
    }
    clean_up.Run();
    if (converted > 0) {
        ShowInformation("Successfully convert " + std::to_string(converted) + " file(s).");
        ShellOpen(Dest_File);
    }
}
