// What the window asks of the desktop: the file-open dialog, the folder browser, message boxes and
// opening an address with the desktop's default program. The program uses the Qt forms of these
// (QtFormServices); tests answer them from a script, so that no modal box ever waits for a user.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QWidget;

// The settings of the multi-select file-open dialog.
struct OpenDialogSettings {
    QStringList filters;     // Qt name filters; the first is chosen when the dialog opens
    QString default_suffix;  // added to a typed name that has none
};

class FormServices {
public:
    virtual ~FormServices() = default;

    // The chosen files as full paths, in the order the dialog gives them; nothing when cancelled.
    virtual std::optional<QStringList> OpenFiles(QWidget* owner, const OpenDialogSettings& settings) = 0;

    // The chosen folder without a trailing separator ("/" itself excepted); nothing when cancelled.
    // The tree shows root and what lies inside it when root names a folder, else the whole file
    // system; initial is selected when it names a folder.
    virtual std::optional<QString> BrowseForFolder(QWidget* owner, const QString& prompt, const QString& root,
                                                   const QString& initial) = 0;

    // Modal boxes titled "Information", "Error" and "Confirm"; Question is true only for Yes.
    virtual void Information(QWidget* owner, const QString& text) = 0;
    virtual void Error(QWidget* owner, const QString& text) = 0;
    virtual bool Question(QWidget* owner, const QString& text) = 0;

    // Opens an address with the desktop's default program; a failure passes unnoticed.
    virtual void OpenUrl(const QUrl& url) = 0;
};
