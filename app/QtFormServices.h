// The desktop services of the window in their Qt forms.
#pragma once

#include "FormServices.h"

// The program's FormServices. Every method but OpenUrl opens a real modal Qt dialog or box
// parented to the given widget, so the caller blocks until the user answers.
class QtFormServices : public FormServices {
public:
    std::optional<QStringList> OpenFiles(QWidget* owner, const OpenDialogSettings& settings) override;
    std::optional<QString> BrowseForFolder(QWidget* owner, const QString& prompt, const QString& root,
                                           const QString& initial) override;
    void Information(QWidget* owner, const QString& text) override;
    void Error(QWidget* owner, const QString& text) override;
    bool Question(QWidget* owner, const QString& text) override;
    void OpenUrl(const QUrl& url) override;
};
