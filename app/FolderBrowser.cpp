/*
 * Implements a folder-picking dialog with a tree limited to one root folder, a line for typing a
 * path, a note line for problems and a button that makes a new folder. QFileSystemModel supplies
 * the folders, RootFolderFilter hides the root's siblings, and the tree shows the filter's rows.
 * Every index passed between the tree and the model is therefore mapped through the filter.
 * Selecting a row copies its path into the name line. On accept, the typed or selected path is
 * taken; the dialog stays open with a note while that path names no existing folder, and otherwise
 * the folder is stored in chosen_.
 */
#include "FolderBrowser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

// Keeps, among the entries of the root folder's parent, only the root folder itself; deeper levels
// pass unchanged. For "/" the parent is the model's invisible top, whose one entry is "/".
class RootFolderFilter : public QSortFilterProxyModel {
public:
    RootFolderFilter(QFileSystemModel* model, const QString& root, QObject* parent)
        : QSortFilterProxyModel(parent), model_(model), root_(root)
    {
        setSourceModel(model);
        // The index is kept persistent so it stays valid while the model loads folders and inserts
        // rows asynchronously.
        top_parent_ = model->index(root).parent();
    }

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override
    {
        // Only the level holding the root folder is filtered; the root's children and everything
        // deeper pass unchanged.
        if (source_parent != top_parent_) return true;
        // The comparison is exact, which is why root_ is held in the form CleanFolder produces.
        return model_->filePath(model_->index(source_row, 0, source_parent)) == root_;
    }

private:
    QFileSystemModel* model_;
    QString root_;
    QPersistentModelIndex top_parent_;
};

// A folder's path as the browser hands it on: absolute, without "." or "..", without a trailing
// separator ("/" itself excepted).
static QString CleanFolder(const QString& path)
{
    // For example, "photos/../raw/" relative to /home/u becomes "/home/u/raw".
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

static bool IsFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

FolderBrowser::FolderBrowser(QWidget* owner, const QString& prompt, const QString& root, const QString& initial)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Browse for Folder"));
    // A root that is not an existing folder falls back to the whole file system.
    root_ = IsFolder(root) ? CleanFolder(root) : QStringLiteral("/");

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setReadOnly(false);  // a new folder is renamed in place
    model_->setRootPath(root_);
    filter_ = new RootFolderFilter(model_, root_, this);

    PromptLabel = new QLabel(prompt, this);
    PromptLabel->setWordWrap(true);
    FolderTree = new QTreeView(this);
    FolderTree->setModel(filter_);
    // The view's root is the root folder's parent, so the root itself appears as the single top
    // row.
    FolderTree->setRootIndex(filter_->mapFromSource(model_->index(root_).parent()));
    // Only the name column stays visible.
    for (int column = 1; column < model_->columnCount(); ++column) FolderTree->hideColumn(column);
    FolderTree->setHeaderHidden(true);
    FolderTree->setUniformRowHeights(true);
    FolderTree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Renaming starts only from the edit key, so a click just selects a row.
    FolderTree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    FolderTree->expand(filter_->mapFromSource(model_->index(root_)));
    NameEdit = new QLineEdit(this);
    NoteLabel = new QLabel(this);
    NoteLabel->setWordWrap(true);
    NewFolderButton = new QPushButton(QStringLiteral("Make New Folder"), this);
    NewFolderButton->setAutoDefault(false);
    ButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(NewFolderButton);
    buttons->addStretch();
    buttons->addWidget(ButtonBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PromptLabel);
    layout->addWidget(FolderTree, 1);
    layout->addWidget(NameEdit);
    layout->addWidget(NoteLabel);
    layout->addLayout(buttons);
    resize(360, 420);

    connect(ButtonBox, &QDialogButtonBox::accepted, this, &FolderBrowser::accept);
    connect(ButtonBox, &QDialogButtonBox::rejected, this, &FolderBrowser::reject);
    connect(NewFolderButton, &QPushButton::clicked, this, &FolderBrowser::MakeNewFolder);
    // This connection is made after setModel, because setModel replaces the tree's selection
    // model.
    connect(FolderTree->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FolderBrowser::ShowSelection);

    if (IsFolder(initial)) SelectFolder(initial);
}

bool FolderBrowser::InsideTree(const QString& path) const
{
    // The separator is appended so that a sibling such as /data2 does not count as inside /data.
    return root_ == QLatin1String("/") || path == root_ || path.startsWith(root_ + QLatin1Char('/'));
}

QString FolderBrowser::SelectedFolder() const
{
    const QModelIndexList rows = FolderTree->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    return model_->filePath(filter_->mapToSource(rows.first()));
}

bool FolderBrowser::SelectFolder(const QString& path)
{
    const QString folder = CleanFolder(path);
    const QModelIndex index = IsFolder(folder) && InsideTree(folder) ? filter_->mapFromSource(model_->index(folder))
                                                                     : QModelIndex();
    if (!index.isValid()) {
        FolderTree->clearSelection();
        return false;
    }
    FolderTree->setCurrentIndex(index);
    FolderTree->scrollTo(index);
    return true;
}

void FolderBrowser::ShowSelection()
{
    NameEdit->setText(SelectedFolder());
    NoteLabel->clear();
}

QString FolderBrowser::TypedFolder() const
{
    const QString typed = NameEdit->text();
    // Empty text means the selected folder. A relative path is resolved against the selected
    // folder, or against the root if nothing is selected; for example, "raw" with /photos selected
    // gives /photos/raw.
    if (typed.isEmpty()) return SelectedFolder();
    if (QDir::isAbsolutePath(typed)) return CleanFolder(typed);
    const QString base = SelectedFolder().isEmpty() ? root_ : SelectedFolder();
    return CleanFolder(QDir(base).filePath(typed));
}

// A folder typed as a full path is taken wherever it lies: the tree keeps to the root folder, and
// typing is the way out of a root that no longer fits the user's purpose.
void FolderBrowser::accept()
{
    const QString folder = TypedFolder();
    if (!IsFolder(folder)) {
        NoteLabel->setText(folder.isEmpty() ? QStringLiteral("Choose a folder.")
                                            : QStringLiteral("There is no folder \"%1\".").arg(folder));
        NameEdit->setFocus();
        NameEdit->selectAll();
        return;
    }
    chosen_ = folder;
    QDialog::accept();
}

void FolderBrowser::MakeNewFolder()
{
    const QString parent = SelectedFolder().isEmpty() ? root_ : SelectedFolder();
    QString name = QStringLiteral("New Folder");
    // Picks the first free name: "New Folder", then "New Folder (2)", "(3)" and so on.
    for (int n = 2; QFileInfo::exists(QDir(parent).filePath(name)); ++n) name = QStringLiteral("New Folder (%1)").arg(n);
    const QModelIndex made = model_->mkdir(model_->index(parent), name);
    if (!made.isValid()) {
        NoteLabel->setText(QStringLiteral("A new folder cannot be made in \"%1\".").arg(parent));
        return;
    }
    const QModelIndex shown = filter_->mapFromSource(made);
    FolderTree->setCurrentIndex(shown);
    FolderTree->scrollTo(shown);
    // Opens the new row for renaming in place, which setReadOnly(false) allows.
    FolderTree->edit(shown);
}
