// The folder browser: a prompt, a tree of folders under a root folder, an edit box in which a folder
// can be typed, a button that makes a new folder, and OK/Cancel.
#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class RootFolderFilter;

class FolderBrowser : public QDialog {
    Q_OBJECT
public:
    // The tree shows root itself and what lies inside it when root names a folder, else the whole
    // file system from "/". Initial is selected when it names a folder within the tree.
    FolderBrowser(QWidget* owner, const QString& prompt, const QString& root, const QString& initial);

    // The folder at the top of the tree, without a trailing separator ("/" itself excepted).
    QString RootFolder() const { return root_; }
    // The folder selected in the tree, or nothing.
    QString SelectedFolder() const;
    // Selects a folder in the tree; false, selecting nothing, when it is not a folder within the tree.
    bool SelectFolder(const QString& path);
    // The folder confirmed with OK.
    QString ChosenFolder() const { return chosen_; }

    // OK: takes the folder named in the edit box (a full path, or a name within the selected
    // folder), or the selected one when the box is empty. A name that is not an existing folder is
    // refused and the dialog stays open.
    void accept() override;

    QLabel* PromptLabel;
    QTreeView* FolderTree;
    QLineEdit* NameEdit;
    QLabel* NoteLabel;
    QPushButton* NewFolderButton;
    QDialogButtonBox* ButtonBox;

private:
    bool InsideTree(const QString& path) const;
    QString TypedFolder() const;
    void MakeNewFolder();
    void ShowSelection();

    QFileSystemModel* model_;
    RootFolderFilter* filter_;
    QString root_;
    QString chosen_;
};
