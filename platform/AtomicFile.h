// A file written beside its final path and moved into place only when complete, so that the
// final path holds either its old content or the whole new file.
#pragma once

#include <cstddef>
#include <string>

class AtomicFile {
public:
    // Creates a hidden temporary file in the folder of path. Raises std::system_error.
    explicit AtomicFile(std::string path);
    // Removes the temporary file unless Commit succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Raises std::system_error on a failed or short write (a full disk, say).
    void Write(const void* data, std::size_t size);
    // Closes the file and renames it over the final path. Raises std::system_error.
    void Commit();

private:
    std::string path_;
    std::string temp_path_;
    int fd_ = -1;
    bool committed_ = false;
};
