// Runs one writer on one TIFF, for the writer benchmarks: writer_bench jpeg|bmp|png|gif TIFF OUTPUT
#include "TiffImaging.h"

#include <cstdio>
#include <string>

// Chooses the writer by exact lower-case name; JPEG is written at quality 100. Returns 2 on a
// wrong argument count or an unknown format, otherwise 0 once a writer has run.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: writer_bench jpeg|bmp|png|gif TIFF OUTPUT\n");
        return 2;
    }
    const std::string format = argv[1];
    InstallSilentTiffHandlers();
    if (format == "jpeg") {
        SaveTiffAsJpeg(argv[2], argv[3], 100);
    } else if (format == "bmp") {
        SaveTiffAsBmp(argv[2], argv[3]);
    } else if (format == "png") {
        SaveTiffAsPng(argv[2], argv[3]);
    } else if (format == "gif") {
        SaveTiffAsGif(argv[2], argv[3]);
    } else {
        std::fprintf(stderr, "unknown format %s\n", argv[1]);
        return 2;
    }
    return 0;
}
