// The application's own settings: title, version, icon and font, and where the window starts.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

inline constexpr char kApplicationTitle[] = "Quorvane";

// Name, title, version and window icon of the running application; needs the QApplication.
void ApplyApplicationSettings();

// Tahoma at the given character height in pixels where the system has it (Debian's fonts-wine
// carries one that fontconfig does not list, so it is loaded from its file), else the default sans.
QFont WindowFont(int pixel_size);

// The top-left corner that centres a window of the given size on the desktop rectangle (all
// screens together), never left of or above the rectangle's corner.
QPoint DesktopCentredPosition(const QSize& window, const QRect& desktop);
