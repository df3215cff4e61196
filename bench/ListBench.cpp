// Adding a folder of NEF files to the window's list, offscreen, against the scan alone and against
// `find -iname '*.nef'` on the same folder, in the same run.
//   list_bench [files=5000] [runs=7]
#include "ConvertForms.h"
#include "FakeFormServices.h"
#include "FolderScan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// Runs prepare and then work the given number of times, timing only work, and returns the middle
// value after sorting. With an even count it takes the upper of the two middles, e.g. 4 runs give
// the third smallest time. runs must be at least 1.
static double MedianMilliseconds(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int main(int argc, char* argv[])
{
    // An offscreen platform is used unless the caller chose one, so the window can be built
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;

    QTemporaryDir folder;
    for (int i = 0; i < files; ++i) {
        // Names are padded to five digits (DSC_00000.NEF, DSC_00001.NEF, …). The files are left
        // empty, since only listing is measured.
        QFile file(folder.path() + QStringLiteral("/DSC_%1.NEF").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly)) return 1;
    }
    const std::string path = folder.path().toStdString();

    FakeFormServices services;
    std::unique_ptr<TConvertForm> form;
    // Each first-add run gets a new window that replaces the last one, so Add Folder always starts
    // from an empty list.
    auto fresh_window = [&] {
        form = std::make_unique<TConvertForm>(services);
        form->show();
        QCoreApplication::processEvents();
    };
    // The folder is queued as the fake browser's answer before the click, so the button's folder
    // dialog returns it at once.
    auto add_folder = [&] {
        services.browse_answers.push_back(folder.path());
        form->AddFolderButton->click();
    };

    const double window_add = MedianMilliseconds(runs, fresh_window, add_folder);
    // Rows are counted after the first-add runs; the exit status is 0 only when this equals the
    // number of files made.
    const int rows = form->RowCount();
    // Without a prepare step, the window keeps the rows of the last run, so this times adding a
    // folder whose files are all listed already.
    const double window_again = MedianMilliseconds(runs, [] {}, add_folder);
    const double scan_only = MedianMilliseconds(runs, [] {}, [&] { ScanFolderForRawFiles(path, [](const std::string&) {}); });
    const double find_tool = MedianMilliseconds(runs, [] {}, [&] {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        find.start(QStringLiteral("find"), {folder.path(), QStringLiteral("-iname"), QStringLiteral("*.nef")});
        find.waitForFinished(-1);
    });
    // Each Remove All run first gets a fresh window filled by one untimed Add Folder, so every
    // timed removal empties a full list.
    const double remove_all = MedianMilliseconds(runs, [&] { fresh_window(); add_folder(); },
                                                 [&] { form->RemoveAllButton->click(); });

    std::printf("%d NEF files in one folder, median of %d runs (milliseconds)\n", files, runs);
    std::printf("  Add Folder into an empty window     %9.1f   (%d rows)\n", window_add, rows);
    std::printf("  Add Folder again (all listed)       %9.1f\n", window_again);
    std::printf("  Remove All                          %9.1f\n", remove_all);
    std::printf("  folder scan alone                   %9.1f\n", scan_only);
    std::printf("  find -iname '*.nef' (reference)     %9.1f\n", find_tool);
    std::printf("  Add Folder / find                   %9.2fx\n", window_add / find_tool);
    return rows == files ? 0 : 1;
}
