// The folder browser, and the Qt desktop services that run it and the file-open dialog modally.
#include "ConvertForms.h"
#include "FakeFormServices.h"
#include "FolderBrowser.h"
#include "QtFormServices.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

// Qt Test fixture: each test slot runs between init and cleanup, so every test starts from a fresh
// temporary folder holding root/a/b, root/c, sibling and an empty root/file.nef.
class FolderBrowserTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void treeShowsTheRootAndOnlyWhatLiesInside();
    void withoutAUsableRootTheTreeStartsAtTheTop_data();
    void withoutAUsableRootTheTreeStartsAtTheTop();
    void initialFolderIsSelected_data();
    void initialFolderIsSelected();
    void okTakesTheTypedOrSelectedFolder_data();
    void okTakesTheTypedOrSelectedFolder();
    void makeNewFolderMakesAFreshFolderInTheSelectedOne();
    void servicesRunTheBrowserModally_data();
    void servicesRunTheBrowserModally();
    void servicesFileDialogListsNefFilesInEveryCase();

private:
    // "@x" is the path x inside the temporary folder, "@" the folder itself.
    QString Resolve(const QString& text) const
    {
        // Text without a leading '@' passes through unchanged, so data rows can also hold plain
        // paths such as "/" and markers such as "!keep" or "!cancel".
        if (!text.startsWith(QLatin1Char('@'))) return text;
        // For example "@" gives the temporary folder itself and "@root/a" gives its path plus
        // "/root/a"; mid(1) drops only the '@'.
        return text == QLatin1String("@") ? dir_->path() : dir_->path() + QLatin1Char('/') + text.mid(1);
    }
    // Runs action on the modal dialog of the given type once it is open.
    template <typename Dialog>
    static void WhenOpen(std::function<void(Dialog*)> action)
    {
        // The zero-delay timer queues the action on the event loop, so it runs only once the call
        // under test has entered its modal loop; it must be scheduled before that call, which
        // blocks until the dialog closes.
        QTimer::singleShot(0, [action] {
            Dialog* dialog = nullptr;
            // QTRY_VERIFY keeps processing events until a modal widget of this type is active; on
            // timeout it records a failure and returns from the lambda without running action.
            QTRY_VERIFY((dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())));
            action(dialog);
        });
    }
    // Rows are counted through the tree's own model, the proxy, so entries it filters out are not
    // counted.
    static int ShownChildren(const QTreeView* tree, const QModelIndex& parent) { return tree->model()->rowCount(parent); }

    // Made anew in init and reset in cleanup, which deletes the temporary folder with everything a
    // test created inside it.
    std::unique_ptr<QTemporaryDir> dir_;
};

void FolderBrowserTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // mkpath also makes missing parents, so "root/a/b" creates root and root/a as well.
    for (const char* folder : {"root/a/b", "root/c", "sibling"}) QVERIFY(QDir(dir_->path()).mkpath(QString::fromLatin1(folder)));
    QFile file(Resolve(QStringLiteral("@root/file.nef")));
    // Opening for writing creates the empty file, which is closed when file goes out of scope.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void FolderBrowserTest::cleanup()
{
    dir_.reset();
}

void FolderBrowserTest::treeShowsTheRootAndOnlyWhatLiesInside()
{
    const QString root = Resolve(QStringLiteral("@root"));
    // The root is given with a trailing separator, which RootFolder must report without; the empty
    // last argument means no initial folder.
    FolderBrowser browser(nullptr, QStringLiteral("Select a NEF image folder"), root + QLatin1Char('/'), QString());

    QCOMPARE(browser.PromptLabel->text(), QStringLiteral("Select a NEF image folder"));
    QCOMPARE(browser.RootFolder(), root);
    const QTreeView* tree = browser.FolderTree;
    // Once the folder above the root is read (root and sibling), the tree still shows the root alone.
    browser.show();
    // Reaches past the proxy to the file-system model beneath it, so the wait below is on what has
    // been read rather than on what is shown.
    const auto* files = qobject_cast<const QFileSystemModel*>(qobject_cast<const QSortFilterProxyModel*>(tree->model())->sourceModel());
    QVERIFY(files);
    // The temporary folder holds exactly root and sibling, so two rows mean its listing has been
    // read; QTRY polls because the model loads in the background.
    QTRY_COMPARE(files->rowCount(files->index(dir_->path())), 2);
    QCOMPARE(ShownChildren(tree, tree->rootIndex()), 1);
    const QModelIndex top = tree->model()->index(0, 0, tree->rootIndex());
    QCOMPARE(top.data(QFileSystemModel::FilePathRole).toString(), root);
    QVERIFY(tree->isExpanded(top));
    // Folders only: a and c, not file.nef.
    QTRY_COMPARE(ShownChildren(tree, top), 2);

    // Selection is refused outside the root, including the folder that contains the root, and a
    // refused selection leaves nothing selected.
    QVERIFY(!browser.SelectFolder(Resolve(QStringLiteral("@sibling"))));
    QVERIFY(!browser.SelectFolder(dir_->path()));
    QCOMPARE(browser.SelectedFolder(), QString());
    QVERIFY(browser.SelectFolder(Resolve(QStringLiteral("@root/a/b"))));
    QCOMPARE(browser.SelectedFolder(), Resolve(QStringLiteral("@root/a/b")));
}

void FolderBrowserTest::withoutAUsableRootTheTreeStartsAtTheTop_data()
{
    QTest::addColumn<QString>("root");
    QTest::newRow("empty") << "";
    QTest::newRow("missing folder") << "@root/missing";
    QTest::newRow("a file") << "@root/file.nef";
}

void FolderBrowserTest::withoutAUsableRootTheTreeStartsAtTheTop()
{
    QFETCH(QString, root);
    // The same unusable path serves as root and as initial folder, so nothing can be selected at
    // the start.
    FolderBrowser browser(nullptr, QStringLiteral("Select a output folder"), Resolve(root), Resolve(root));
    // An empty, missing or non-folder root falls back to "/", under which any folder, sibling
    // included, may be selected.
    QCOMPARE(browser.RootFolder(), QStringLiteral("/"));
    QCOMPARE(browser.SelectedFolder(), QString());
    QVERIFY(browser.SelectFolder(Resolve(QStringLiteral("@sibling"))));
}

void FolderBrowserTest::initialFolderIsSelected_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("selected");
    QTest::newRow("the root itself") << "@root" << "@root" << "@root";
    QTest::newRow("the root with a separator") << "@root/" << "@root/" << "@root";
    QTest::newRow("a folder inside") << "@root" << "@root/a/b" << "@root/a/b";
    QTest::newRow("a folder beside the root") << "@root" << "@sibling" << "";
    QTest::newRow("a missing folder") << "@root" << "@root/missing" << "";
    QTest::newRow("a file") << "@root" << "@root/file.nef" << "";
    // With no root, any existing folder can be the initial one.
    QTest::newRow("anywhere without a root") << "" << "@root/c" << "@root/c";
}

void FolderBrowserTest::initialFolderIsSelected()
{
    QFETCH(QString, root);
    QFETCH(QString, initial);
    QFETCH(QString, selected);
    FolderBrowser browser(nullptr, QString(), Resolve(root), Resolve(initial));
    QCOMPARE(browser.SelectedFolder(), Resolve(selected));
    // The selection also fills the name edit, which stays empty when nothing is selected.
    QCOMPARE(browser.NameEdit->text(), Resolve(selected));
}

void FolderBrowserTest::okTakesTheTypedOrSelectedFolder_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("typed");   // "!keep" leaves the edit as the selection filled it
    QTest::addColumn<QString>("chosen");  // empty: refused, the dialog stays open
    QTest::newRow("selected folder") << "@root" << "@root/a" << "!keep" << "@root/a";
    QTest::newRow("edit emptied, selection taken") << "@root" << "@root/c" << "" << "@root/c";
    QTest::newRow("nothing selected or typed") << "@root" << "" << "" << "";
    // A bare name is taken relative to the selected folder.
    QTest::newRow("name within the selection") << "@root" << "@root/a" << "b" << "@root/a/b";
    QTest::newRow("full path with a separator") << "@root" << "" << "@root/c/" << "@root/c";
    // The ".." is resolved, so the chosen folder is the root itself.
    QTest::newRow("path leading back up") << "@root" << "" << "@root/a/.." << "@root";
    QTest::newRow("missing folder") << "@root" << "@root" << "missing" << "";
    QTest::newRow("a file") << "@root" << "@root" << "file.nef" << "";
    // Unlike SelectFolder, a typed path may lead outside the root and is still taken.
    QTest::newRow("full path outside the root") << "@root" << "@root" << "@sibling" << "@sibling";
    QTest::newRow("name leading out of the root") << "@root" << "@root/a" << "../../sibling" << "@sibling";
    QTest::newRow("the top without a root") << "" << "" << "/" << "/";
}

void FolderBrowserTest::okTakesTheTypedOrSelectedFolder()
{
    QFETCH(QString, root);
    QFETCH(QString, selected);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    FolderBrowser browser(nullptr, QString(), Resolve(root), Resolve(selected));
    // An empty typed value still sets the edit, clearing what the selection put there.
    if (typed != QLatin1String("!keep")) browser.NameEdit->setText(Resolve(typed));

    // Clicking OK without exec leaves the outcome in result(); when the folder is refused nothing
    // sets it, so it remains Rejected, the value a dialog starts with.
    browser.ButtonBox->button(QDialogButtonBox::Ok)->click();

    if (chosen.isEmpty()) {
        QCOMPARE(browser.result(), int(QDialog::Rejected));
        // A refusal must show a note, because the result alone is the same as an untouched dialog.
        QVERIFY(!browser.NoteLabel->text().isEmpty());
        QCOMPARE(browser.ChosenFolder(), QString());
    } else {
        QCOMPARE(browser.result(), int(QDialog::Accepted));
        QCOMPARE(browser.ChosenFolder(), Resolve(chosen));
    }
}

void FolderBrowserTest::makeNewFolderMakesAFreshFolderInTheSelectedOne()
{
    FolderBrowser browser(nullptr, QString(), Resolve(QStringLiteral("@root")), Resolve(QStringLiteral("@root/a")));
    // The new folder is made inside the selected one and becomes the selection.
    browser.NewFolderButton->click();
    QCOMPARE(browser.SelectedFolder(), Resolve(QStringLiteral("@root/a/New Folder")));
    QVERIFY(QFileInfo(browser.SelectedFolder()).isDir());

    // The previous click moved the selection into "New Folder", so @root/a is selected again; the
    // second click then finds that name taken and uses "New Folder (2)".
    QVERIFY(browser.SelectFolder(Resolve(QStringLiteral("@root/a"))));
    browser.NewFolderButton->click();
    QCOMPARE(browser.SelectedFolder(), Resolve(QStringLiteral("@root/a/New Folder (2)")));
    QVERIFY(QFileInfo(browser.SelectedFolder()).isDir());
}

void FolderBrowserTest::servicesRunTheBrowserModally_data()
{
    QTest::addColumn<QString>("typed");  // "!cancel" cancels
    QTest::addColumn<QString>("result");
    QTest::newRow("cancelled") << "!cancel" << "!none";
    QTest::newRow("folder typed") << "@root/a/b" << "@root/a/b";
}

void FolderBrowserTest::servicesRunTheBrowserModally()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);
    // Resolve leaves "!cancel" unchanged, so the lambda can still recognise it.
    const QString resolved = Resolve(typed);
    // Scheduled before BrowseForFolder, which blocks in the modal loop until the dialog is closed.
    WhenOpen<FolderBrowser>([resolved](FolderBrowser* browser) {
        if (resolved == QLatin1String("!cancel")) {
            browser->ButtonBox->button(QDialogButtonBox::Cancel)->click();
        } else {
            browser->NameEdit->setText(resolved);
            browser->ButtonBox->button(QDialogButtonBox::Ok)->click();
        }
    });

    QtFormServices services;
    const std::optional<QString> chosen =
        services.BrowseForFolder(nullptr, QStringLiteral("Select a output folder"), Resolve(QStringLiteral("@root")),
                                 QString());

    if (result == QLatin1String("!none"))
        QVERIFY(!chosen);
    else
        QCOMPARE(chosen, std::optional<QString>(Resolve(result)));
}

// Qt's own dialog with the window's settings: every letter case of ".nef" is listed under the first
// filter, and nothing else.
void FolderBrowserTest::servicesFileDialogListsNefFilesInEveryCase()
{
    // Only three of these names end in ".nef" in some letter case; d.jpg and e.nef.bak must be
    // hidden.
    for (const char* name : {"a.nef", "B.NEF", "c.Nef", "d.jpg", "e.nef.bak"}) {
        QFile file(Resolve(QStringLiteral("@sibling/") + QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList listed;
    const QString folder = Resolve(QStringLiteral("@sibling"));
    // listed is captured by reference and filled before OpenFiles returns, because the lambda runs
    // inside that call's modal loop.
    WhenOpen<QFileDialog>([&listed, folder](QFileDialog* dialog) {
        // Only a widget-based Qt dialog owns a QFileSystemModel child, so finding one also checks
        // that Qt's own dialog is used.
        auto* model = dialog->findChild<QFileSystemModel*>();
        QVERIFY(model);
        dialog->setDirectory(folder);
        const QModelIndex shown = model->index(folder);
        // Waits for the folder to be read; three rows means the filter hid the other two files.
        QTRY_COMPARE(model->rowCount(shown), 3);
        for (int row = 0; row < model->rowCount(shown); ++row) listed.append(model->index(row, 0, shown).data().toString());
        // Rejecting closes the dialog, so OpenFiles returns nothing, as checked below.
        dialog->reject();
    });

    FakeFormServices unused;
    // The form is built only for its OpenDialog settings; the fake services it needs are otherwise
    // not used.
    const TConvertForm form(unused);
    QtFormServices services;
    QVERIFY(!services.OpenFiles(nullptr, form.OpenDialog));
    // QString comparison is by UTF-16 code, so upper-case "B.NEF" sorts before "a.nef".
    listed.sort();
    QCOMPARE(listed, (QStringList{"B.NEF", "a.nef", "c.Nef"}));
}

// QTEST_MAIN creates the QApplication and runs each slot; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(FolderBrowserTest)
#include "FolderBrowserTest.moc"
