// Converts NEF files through the real window, offscreen, as a user does with a click on Convert, and
// prints how long the batch took and how much memory the program held beyond the idle window.
// Usage: batch_bench FORMAT_INDEX OUTPUT_FOLDER NEF...   (full paths; batch_bench.sh runs it)
#include "ApplicationSettings.h"
#include "ConvertForms.h"
#include "FakeFormServices.h"
#include "TiffImaging.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"); -1 when it is not there.
static long StatusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    }
    return -1;
}

// Processor seconds spent so far by this process and by the children it has waited for (the decoder).
static double ProcessorSeconds()
{
    double seconds = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        for (const timeval& t : {usage.ru_utime, usage.ru_stime}) seconds += static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
    }
    return seconds;
}

// Starts the peak resident size afresh from the current one.
static void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FORMAT_INDEX OUTPUT_FOLDER NEF...\n", argv[0]);
        return 2;
    }
    InstallSilentTiffHandlers();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ApplyApplicationSettings();

    FakeFormServices services;
    QStringList files;
    for (int i = 3; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
    services.open_files_answers.push_back(files);
    services.question_answers = {true, true};  // overwrite, create the folder

    TConvertForm form(services);
    ConvertForm = &form;
    form.AddButton->click();
    form.FolderEdit->setText(QString::fromLocal8Bit(argv[2]));
    form.FormatItems->button(std::atoi(argv[1]))->setChecked(true);
    QCoreApplication::processEvents();

    const long idle_kb = StatusKilobytes("VmRSS:");
    ResetPeakMemory();
    const double cpu_start = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    form.ConvertButton->click();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const double cpu_seconds = ProcessorSeconds() - cpu_start;
    const long peak_kb = StatusKilobytes("VmHWM:");
    ConvertForm = nullptr;

    const QString expected = QStringLiteral("Successfully convert %1 file(s).").arg(files.size());
    const bool complete = services.errors.isEmpty() && services.informations == QStringList{expected};
    std::printf("seconds %.3f cpu %.3f idle_kb %ld peak_kb %ld complete %d\n", seconds.count(), cpu_seconds, idle_kb,
                peak_kb, complete ? 1 : 0);
    if (!complete) {
        for (const QString& text : services.errors + services.informations)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    return complete ? 0 : 1;
}
