/*
 * Carries out the desktop requests with Qt's own dialogs, message boxes and QDesktopServices. Each
 * dialog is modal and built on the stack, so it is gone when the call returns, and a cancelled
 * dialog becomes an empty optional.
 */
#include "QtFormServices.h"

#include "FolderBrowser.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

std::optional<QStringList> QtFormServices::OpenFiles(QWidget* owner, const OpenDialogSettings& settings)
{
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // The filters carry bracket patterns so that every letter case matches; the user sees their names.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(settings.filters);
    dialog.setDefaultSuffix(settings.default_suffix);
    // exec blocks until the dialog closes; any result other than Accepted, Cancel or closing the
    // window included, gives nullopt.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> QtFormServices::BrowseForFolder(QWidget* owner, const QString& prompt, const QString& root,
                                                       const QString& initial)
{
    // The browser is given the prompt, root and initial folder unchanged; it decides for itself
    // what tree to show and what to select.
    FolderBrowser browser(owner, prompt, root, initial);
    if (browser.exec() != QDialog::Accepted) return std::nullopt;
    return browser.ChosenFolder();
}

void QtFormServices::Information(QWidget* owner, const QString& text)
{
    QMessageBox::information(owner, QStringLiteral("Information"), text);
}

void QtFormServices::Error(QWidget* owner, const QString& text)
{
    QMessageBox::critical(owner, QStringLiteral("Error"), text);
}

bool QtFormServices::Question(QWidget* owner, const QString& text)
{
    // Yes is the default button; any other answer, No included, returns false.
    return QMessageBox::question(owner, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

void QtFormServices::OpenUrl(const QUrl& url)
{
    // The bool that openUrl returns is dropped, as FormServices lets a failure pass unnoticed.
    QDesktopServices::openUrl(url);
}
