/*
 * Converts one file per call through the job's own temporary names: the source is copied to
 * Temp_File, the inherited RunDecoder renders it, and ConvertRendered hands Temp_TIFF to
 * WriteOutputFileChecked for the destination. The constructor reserves the names once for the
 * job's life, and the destructor removes them with their placeholder. Source_File, Dest_Folder and
 * Dest_File are set on the job before the inherited steps run. Convert turns every exception into
 * the result's message and deletes the temporary files on each way out.
 */
#include "ConversionJob.h"

#include "BatchConversion.h"
#include "FileSystem.h"
#include "ProgramFolder.h"
#include "WorkingFiles.h"

#include <exception>
#include <string_view>

namespace {

constexpr const char* kTempSuffix = "temp.nef";
constexpr int kJpegQuality = 100;

// MakeTempFileName derives the source copy's name from the placeholder it reserved: the
// placeholder's extension gave way to the suffix.
std::string PlaceholderOf(const std::string& temp_file)
{
    // Drops the suffix's length from the end and adds ".TMP", so "XYZtemp.nef" gives "XYZ.TMP".
    return temp_file.substr(0, temp_file.size() - std::string_view(kTempSuffix).size()) + ".TMP";
}

}  // namespace

ConversionJob::ConversionJob(int format_index, bool camera_white_balance, bool average_white_balance)
    : format_index_(format_index),
      camera_white_balance_(camera_white_balance),
      average_white_balance_(average_white_balance)
{
    App_Path = ProgramFolder();
    Temp_File = MakeTempFileName(kTempSuffix);
    Temp_TIFF = ReplaceExtension(Temp_File, ".tiff");
}

ConversionJob::~ConversionJob()
{
    DeleteTempFiles();
    DeleteFileAt(PlaceholderOf(Temp_File));
}

FileResult ConversionJob::Convert(const PlannedFile& file, const std::atomic<bool>& stopping)
{
    FileResult result;
    try {
        DeleteTempFiles();
        Source_File = file.source;
        last_error_.clear();
        CopyFileReplacing(Source_File, Temp_File);  // a failed copy shows as the decoder's failure
        const bool rendered = RunDecoder();
        // Checked after the decoder returns, so a rendering finished during a stop is not written
        // and the result carries no message.
        if (stopping) {
            result.outcome = FileOutcome::Interrupted;
        } else if (!rendered) {
            result.message = last_error_;
        } else {
            result = ConvertRendered(file);
        }
    } catch (const std::exception& error) {
        result.message = error.what();
    } catch (...) {
        result.message = "Failed to convert.";
    }
    DeleteTempFiles();
    return result;
}

FileResult ConversionJob::ConvertRendered(const PlannedFile& file)
{
    Dest_Folder = file.dest_folder;
    Dest_File = file.dest_file;
    ForceDirectories(Dest_Folder);  // the folders that --keep-tree adds; a failure shows below
    if (WriteOutputFileChecked(format_index_, Temp_TIFF, Dest_File, kJpegQuality))
        return {FileOutcome::Converted, {}};
    return {FileOutcome::Failed, "Failed to create the output file from \"" + Source_File + "\"."};
}
