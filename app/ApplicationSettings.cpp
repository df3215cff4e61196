/*
 * Sets the running application's name, version, desktop file name and window icon, chooses the
 * font every window uses, and works out where a window starts on the desktop. The font choice
 * rests on a single probe for the Tahoma family. The probe first asks the font database, then
 * tries to register known font files, and its answer is kept for all later calls.
 */
#include "ApplicationSettings.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>

#include <algorithm>

// Where Tahoma lies when it is installed but not listed by fontconfig.
static const char* const kTahomaFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/fonts/truetype/msttcorefonts/tahoma.ttf",
};

static bool TahomaAvailable()
{
    // The lambda runs once, on the first call. A font file registered here stays registered for
    // the process, so any later lookup by family name finds it.
    static const bool available = [] {
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) return true;
        for (const char* file : kTahomaFiles) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Tahoma"))) return true;
        }
        return false;
    }();
    return available;
}

void ApplyApplicationSettings()
{
    // The title is the application's name; a display name would be appended to every window caption.
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quorvane"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 72, 96, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quorvane-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}

QFont WindowFont(int pixel_size)
{
    QFont font = TahomaAvailable() ? QFont(QStringLiteral("Tahoma")) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixel_size);
    return font;
}

QPoint DesktopCentredPosition(const QSize& window, const QRect& desktop)
{
    // On each axis the window starts half the spare space past the desktop's edge. For example, a
    // desktop from 0 to 1920 and a 408-wide window give 756. A 2000-wide window gives -40, which
    // is clamped to 0.
    return {std::max(desktop.left(), desktop.left() + (desktop.width() - window.width()) / 2),
            std::max(desktop.top(), desktop.top() + (desktop.height() - window.height()) / 2)};
}
