/*
 * Starts the converter window with the real Qt desktop services and publishes it through the
 * global ConvertForm while the event loop runs. That pointer is cleared before the window on the
 * stack is destroyed.
 */
#include "ApplicationSettings.h"
#include "ConvertForms.h"
#include "QtFormServices.h"
#include "TiffImaging.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    InstallSilentTiffHandlers();
    // The program takes no arguments; it only tells its version when asked.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", kApplicationTitle, QUORVANE_VERSION);
        return 0;
    }
    QApplication application(argc, argv);
    ApplyApplicationSettings();
    QtFormServices services;
    TConvertForm form(services);
    ConvertForm = &form;
    form.show();
    const int status = QApplication::exec();
    ConvertForm = nullptr;
    return status;
}
