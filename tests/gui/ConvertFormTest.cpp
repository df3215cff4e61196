// The main window driven through its controls, with scripted dialogs and boxes.
#include "ApplicationSettings.h"
#include "ConvertForms.h"
#include "FakeFormServices.h"
#include "LinkLabel.h"
#include "ProgramFolder.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

// A dialog that fails the way a broken desktop service might.
class FailingOpenDialog : public FakeFormServices {
public:
    // Throws instead of answering; anErrorInAHandlerGoesToAnErrorBox expects the window to catch
    // it and show its text in an error box.
    std::optional<QStringList> OpenFiles(QWidget*, const OpenDialogSettings&) override
    {
        throw std::runtime_error("The file dialog failed.");
    }
};

// Every test slot runs with a fresh temporary folder, services and window made by init and dropped
// by cleanup; each _data slot feeds the slot of the same name one row at a time.
class ConvertFormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsIdleAndEmpty();
    void appPathIsTheProgramFolderWithItsSeparator();
    void busyAndIdleControlByControl_data();
    void busyAndIdleControlByControl();
    void busyCursorIsOneOverrideThatDoesNotStack();
    void settingTheStatePumpsPendingEvents();
    void closeRequest_data();
    void closeRequest();
    void destroyingTheWindowDeletesTemporaryFiles();
    void webLabelOpensItsAddressIdleOrBusy();
    void folderButton_data();
    void folderButton();
    void addFiles_data();
    void addFiles();
    void addFolder_data();
    void addFolder();
    void addFolderTwiceAddsNothingAndSelectsTheLastFileFound();
    void remove_data();
    void remove();
    void removeAllKeepsFolderAndLastPath();
    void anErrorInAHandlerGoesToAnErrorBox();
    void previewPicture_data();
    void previewPicture();
    void controlsLieInsideTheWindow_data();
    void controlsLieInsideTheWindow();
    void tabOrderFollowsTheLayout();
    void selectionShowsOnlyWhileTheListHasFocus();
    void nefFilterMatchesEveryLetterCase_data();
    void nefFilterMatchesEveryLetterCase();
    void windowIconHasEverySize();
    void desktopCentredPosition_data();
    void desktopCentredPosition();

private:
    // "@x" stands for the path x inside the test's temporary folder, "@" for the folder itself and
    // "@/" for it with a trailing separator.
    QString Resolve(const QString& text) const
    {
        // "@" → the folder, "@/" → the folder plus "/", "@raw/a.nef" → the folder plus
        // "/raw/a.nef"; text without "@" is returned unchanged.
        if (!text.startsWith(QLatin1Char('@'))) return text;
        const QString rest = text.mid(1);
        return dir_->path() + (rest.isEmpty() || rest.startsWith(QLatin1Char('/')) ? rest : QLatin1Char('/') + rest);
    }
    void MakeFile(const QString& relative) const
    {
        const QString path = Resolve(QLatin1Char('@') + relative);
        // Parent folders are made first so nested names such as "sub/deep/x.nef" can be written.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // QVERIFY returns from this helper only, so a failed open ends MakeFile but the caller
        // goes on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("raw");
    }
    // Files, folders ("x/") and links ("link->target") inside the temporary folder.
    void MakeTree(const QStringList& entries) const
    {
        for (const QString& entry : entries) {
            // The link path is resolved into the temporary folder, but the target text goes to
            // QFile::link unresolved, as with "sub/up->..".
            if (entry.contains(QLatin1String("->"))) {
                const QStringList parts = entry.split(QLatin1String("->"));
                const QString link = Resolve(QLatin1Char('@') + parts[0]);
                QDir().mkpath(QFileInfo(link).path());
                QVERIFY(QFile::link(parts[1], link));
            } else if (entry.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(Resolve(QLatin1Char('@') + entry)));
            } else {
                MakeFile(entry);
            }
        }
    }
    QString RowPath(int row) const
    {
        // A row's folder ends with a separator, so plain concatenation gives the full path.
        return QString::fromStdString(form_->RowFolder(row) + form_->RowFileName(row));
    }
    // The rows' paths relative to the temporary folder, in list order.
    QStringList RelativeRows() const
    {
        QStringList rows;
        // mid(size + 1) drops the temporary folder and the separator after it.
        for (int row = 0; row < form_->RowCount(); ++row) rows.append(RowPath(row).mid(dir_->path().size() + 1));
        return rows;
    }
    void AddThroughDialog(const QStringList& relative_paths)
    {
        QStringList paths;
        for (const QString& path : relative_paths) paths.append(Resolve(QLatin1Char('@') + path));
        // The answer is queued before the click that consumes it.
        services_->open_files_answers.push_back(paths);
        form_->AddButton->click();
    }
    void ShowAndWait()
    {
        form_->show();
        // Geometry, grabs and close events are checked on a window the system has actually shown.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<FakeFormServices> services_;
    std::unique_ptr<TConvertForm> form_;
};

void ConvertFormTest::initTestCase()
{
    ApplyApplicationSettings();
}

void ConvertFormTest::init()
{
    // A new folder per test keeps files from one row out of the next.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    services_ = std::make_unique<FakeFormServices>();
    form_ = std::make_unique<TConvertForm>(*services_);
}

void ConvertFormTest::cleanup()
{
    // The window goes first, before the services it was built on; the cursor check then catches
    // any wait cursor a test left set.
    form_.reset();
    services_.reset();
    dir_.reset();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void ConvertFormTest::startsIdleAndEmpty()
{
    QCOMPARE(form_->windowTitle(), QStringLiteral("Quorvane"));
    QCOMPARE(form_->ApplicationTitle(), std::string("Quorvane"));
    // Minimum equal to maximum keeps the window at a fixed 408×410.
    QCOMPARE(form_->minimumSize(), QSize(408, 410));
    QCOMPARE(form_->maximumSize(), QSize(408, 410));
    const Qt::WindowFlags flags = form_->windowFlags();
    // Close box and system menu only, with no minimise or maximise buttons.
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint) && flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The start position is centred on the virtual desktop spanning all screens.
    QCOMPARE(form_->pos(), DesktopCentredPosition(form_->size(), form_->screen()->virtualGeometry()));

    QCOMPARE(form_->RowCount(), 0);
    QCOMPARE(form_->FileListView->rowCount(), 0);
    QCOMPARE(form_->FileListView->horizontalHeaderItem(0)->text(), QStringLiteral("File Name"));
    QCOMPARE(form_->FileListView->horizontalHeaderItem(1)->text(), QStringLiteral("Folder"));
    QCOMPARE(form_->FileListView->columnWidth(0), 120);
    QCOMPARE(form_->FileListView->columnWidth(1), 210);
    QCOMPARE(form_->FolderEdit->text(), QString());
    // While idle, the folder edit's background is the application's ordinary base colour.
    QCOMPARE(form_->FolderEdit->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    QCOMPARE(form_->FormatIndex(), 0);
    QVERIFY(form_->FormatItems->button(0)->isChecked());
    QCOMPARE(form_->FormatItems->button(0)->text(), QStringLiteral("JPG/JPEG"));
    QVERIFY(!form_->wCheckBox->isChecked());
    QVERIFY(!form_->aCheckBox->isChecked());
    QVERIFY(form_->PreviewImage->isHidden());
    QCOMPARE(form_->PreviewButton->text(), QStringLiteral("View"));
    // Every child control starts enabled.
    for (QWidget* control : form_->findChildren<QWidget*>()) QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // No working file and no last path before the first action.
    QVERIFY(form_->Temp_File.empty() && form_->Temp_TIFF.empty() && form_->Last_Path.empty());
    QVERIFY(services_->browse_calls.empty() && services_->errors.isEmpty());
}

void ConvertFormTest::appPathIsTheProgramFolderWithItsSeparator()
{
    QVERIFY(form_->App_Path.ends_with('/'));
    QCOMPARE(QString::fromStdString(form_->App_Path), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

void ConvertFormTest::busyAndIdleControlByControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("enabled_while_busy");
    // Controls that must go grey while busy.
    for (const char* name : {"AddButton", "AddFolderButton", "PreviewButton", "RemoveButton", "RemoveAllButton",
                             "FolderEdit", "FolderButton", "ConvertButton", "CloseButton", "FormatRadioGroup",
                             "FormatItem0", "FormatItem4", "wCheckBox", "aCheckBox"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
    // Controls that stay usable while busy, so the list can still scroll and the web label still
    // opens.
    for (const char* name : {"FileListView", "WebLabel", "FileGroupBox", "FolderGroupBox"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
}

void ConvertFormTest::busyAndIdleControlByControl()
{
    QFETCH(QString, control);
    QFETCH(bool, enabled_while_busy);
    QWidget* widget = form_->findChild<QWidget*>(control);
    QVERIFY(widget);

    form_->SetControlsEnabled(false, EditColour::ButtonFace);
    QCOMPARE(widget->isEnabled(), enabled_while_busy);
    // The busy colour ButtonFace shows as the palette's Button colour in the edit.
    QCOMPARE(form_->FolderEdit->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    form_->SetControlsEnabled(true, EditColour::Window);
    QVERIFY(widget->isEnabled());
    QCOMPARE(form_->FolderEdit->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void ConvertFormTest::busyCursorIsOneOverrideThatDoesNotStack()
{
    // Qt keeps override cursors on a stack; two busy calls followed by one idle call must leave
    // none, so busy may push only once.
    form_->SetControlsEnabled(false, EditColour::ButtonFace);
    form_->SetControlsEnabled(false, EditColour::ButtonFace);
    form_->SetControlsEnabled(true, EditColour::Window);
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    // The preview's picture mode: busy, with the normal cursor, until Close.
    form_->SetControlsEnabled(false, EditColour::ButtonFace);
    // The preview shows its picture in the busy state with the normal cursor; the later idle call
    // must not pop a cursor that is no longer there.
    form_->SetNormalCursor();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    form_->SetControlsEnabled(true, EditColour::Window);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void ConvertFormTest::settingTheStatePumpsPendingEvents()
{
    bool handled = false;
    // The zero-delay timer only runs from the event loop, so handled proves SetControlsEnabled
    // pumped pending events.
    QTimer::singleShot(0, form_.get(), [&handled] { handled = true; });
    form_->SetControlsEnabled(false, EditColour::ButtonFace);
    QVERIFY(handled);
    form_->SetControlsEnabled(true, EditColour::Window);
}

void ConvertFormTest::closeRequest_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("way");
    // Four ways to close, each tried idle and busy: eight rows.
    for (const char* way : {"close()", "window system", "Exit button", "queued into the pump"}) {
        QTest::addRow("idle, %s", way) << false << QString::fromLatin1(way);
        QTest::addRow("busy, %s", way) << true << QString::fromLatin1(way);
    }
}

void ConvertFormTest::closeRequest()
{
    QFETCH(bool, busy);
    QFETCH(QString, way);
    ShowAndWait();

    // The queued close is delivered by the pump inside SetControlsEnabled, so the busy row passes
    // only if the busy state is set before that pump.
    if (way == QLatin1String("queued into the pump")) QMetaObject::invokeMethod(form_.get(), &QWidget::close, Qt::QueuedConnection);
    form_->SetControlsEnabled(!busy, busy ? EditColour::ButtonFace : EditColour::Window);
    if (way == QLatin1String("close()")) {
        form_->close();
    } else if (way == QLatin1String("window system")) {
        // A close event sent to the native window, as the window system sends when its close box
        // is clicked.
        QCloseEvent event;
        QCoreApplication::sendEvent(form_->windowHandle(), &event);
    } else if (way == QLatin1String("Exit button")) {
        QTest::mouseClick(form_->CloseButton, Qt::LeftButton);
    }

    // The window stays exactly when busy, and neither case shows a box.
    QCOMPARE(form_->isVisible(), busy);
    QVERIFY(services_->informations.isEmpty() && services_->errors.isEmpty());
    // Back to idle so cleanup finds no override cursor.
    form_->SetControlsEnabled(true, EditColour::Window);
}

void ConvertFormTest::destroyingTheWindowDeletesTemporaryFiles()
{
    // Files named like the window's working files, which the window must remove when destroyed.
    MakeFile(QStringLiteral("~~1.TMPtemp.nef"));
    MakeFile(QStringLiteral("~~1.TMPtemp.tiff"));
    form_->Temp_File = Resolve(QStringLiteral("@~~1.TMPtemp.nef")).toStdString();
    form_->Temp_TIFF = Resolve(QStringLiteral("@~~1.TMPtemp.tiff")).toStdString();
    form_.reset();
    QVERIFY(!QFile::exists(Resolve(QStringLiteral("@~~1.TMPtemp.nef"))));
    QVERIFY(!QFile::exists(Resolve(QStringLiteral("@~~1.TMPtemp.tiff"))));
}

void ConvertFormTest::webLabelOpensItsAddressIdleOrBusy()
{
    ShowAndWait();
    const QUrl address(QString::fromLatin1(kWebAddress));
    QCOMPARE(form_->WebLabel->text(), address.toString());
    QVERIFY(form_->WebLabel->font().underline());
    QCOMPARE(form_->WebLabel->font().pixelSize(), 11);
    QCOMPARE(form_->WebLabel->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(form_->WebLabel->cursor().shape(), Qt::PointingHandCursor);

    // One click idle and one busy; each must open the address, giving two entries.
    QTest::mouseClick(form_->WebLabel, Qt::LeftButton);
    form_->SetControlsEnabled(false, EditColour::ButtonFace);
    QTest::mouseClick(form_->WebLabel, Qt::LeftButton);
    form_->SetControlsEnabled(true, EditColour::Window);
    QCOMPARE(services_->opened_urls, (std::vector<QUrl>{address, address}));
}

void ConvertFormTest::folderButton_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("answer");  // "!cancel" cancels the browser
    QTest::addColumn<QString>("result");
    // A cancel or an answer that is no folder leaves the edit as it was, and any folder chosen
    // replaces it.
    QTest::newRow("empty edit, folder chosen") << "" << "@out" << "@out";
    QTest::newRow("empty edit, cancelled") << "" << "!cancel" << "";
    QTest::newRow("folder in the edit, subfolder chosen") << "@out" << "@out/sub" << "@out/sub";
    QTest::newRow("no folder in the edit, cancelled") << "@nowhere" << "!cancel" << "@nowhere";
    QTest::newRow("answer that is no folder") << "" << "@missing" << "";
    QTest::newRow("answer that is a file") << "@out" << "@out/file.nef" << "@out";
    // The edit's leading space is kept in the text handed to the browser.
    QTest::newRow("untrimmed edit") << " @out" << "@out" << "@out";
}

void ConvertFormTest::folderButton()
{
    QFETCH(QString, edit);
    QFETCH(QString, answer);
    QFETCH(QString, result);
    MakeTree({QStringLiteral("out/sub/"), QStringLiteral("out/file.nef")});
    // The leading space is put back after Resolve, since Resolve only acts on text that starts
    // with "@".
    const QString edit_text = edit.startsWith(QLatin1Char(' ')) ? QLatin1Char(' ') + Resolve(edit.mid(1)) : Resolve(edit);
    form_->FolderEdit->setText(edit_text);
    // nullopt is how the fake reports a cancelled browser.
    services_->browse_answers.push_back(answer == QLatin1String("!cancel") ? std::nullopt
                                                                            : std::optional<QString>(Resolve(answer)));

    QTest::mouseClick(form_->FolderButton, Qt::LeftButton);

    QCOMPARE(form_->FolderEdit->text(), Resolve(result));
    QCOMPARE(services_->browse_calls.size(), 1u);
    QCOMPARE(services_->browse_calls[0].prompt, QStringLiteral("Select a output folder"));
    // The browser is both rooted at and opened on the edit's text exactly as typed.
    QCOMPARE(services_->browse_calls[0].root, edit_text);
    QCOMPARE(services_->browse_calls[0].initial, edit_text);
}

void ConvertFormTest::addFiles_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("steps");  // one dialog answer each, comma-separated; "!clear" empties the edit
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("edit_after");
    QTest::addColumn<QString>("last_path");

    // The edit is filled with the first file's folder only when it is empty; Last_Path is the
    // folder of the last file actually added.
    QTest::newRow("first file fills the empty edit")
        << "" << QStringList{"raw/a.nef"} << QStringList{"raw/a.nef"} << 0 << "@raw/" << "@raw/";
    QTest::newRow("several files in the dialog's order")
        << "" << QStringList{"raw/b.NEF,raw/a.nef"} << QStringList{"raw/b.NEF", "raw/a.nef"} << 1 << "@raw/" << "@raw/";
    // Adding raw/a.nef again only selects row 0, so Last_Path stays at other/ from the first step.
    QTest::newRow("same path selects its row and changes nothing")
        << "" << QStringList{"raw/a.nef,other/d.nef", "raw/a.nef"} << QStringList{"raw/a.nef", "other/d.nef"} << 0
        << "@raw/" << "@other/";
    // Paths differing only in letter case are separate rows.
    QTest::newRow("other letter case is another path")
        << "" << QStringList{"raw/a.nef", "RAW/a.nef"} << QStringList{"raw/a.nef", "RAW/a.nef"} << 1 << "@raw/"
        << "@RAW/";
    QTest::newRow("edit with text is kept")
        << "/out" << QStringList{"raw/a.nef"} << QStringList{"raw/a.nef"} << 0 << "/out" << "@raw/";
    QTest::newRow("emptied edit is filled again")
        << "" << QStringList{"raw/a.nef", "!clear", "other/d.nef"} << QStringList{"raw/a.nef", "other/d.nef"} << 1
        << "@other/" << "@other/";
    // A missing path and a folder among the answers are passed over without a box.
    QTest::newRow("missing file and folder passed over")
        << "" << QStringList{"raw/missing.nef,raw,other/d.nef"} << QStringList{"other/d.nef"} << 0 << "@other/"
        << "@other/";
    QTest::newRow("any extension from the dialog")
        << "" << QStringList{"raw/c.jpg"} << QStringList{"raw/c.jpg"} << 0 << "@raw/" << "@raw/";
    QTest::newRow("cancelled dialog") << "" << QStringList{"!cancel"} << QStringList{} << -1 << "" << "";
}

void ConvertFormTest::addFiles()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    QFETCH(QString, edit_after);
    QFETCH(QString, last_path);
    // raw/ and RAW/ as separate folders need a case-sensitive file system.
    MakeTree({QStringLiteral("raw/a.nef"), QStringLiteral("raw/b.NEF"), QStringLiteral("raw/c.jpg"),
              QStringLiteral("RAW/a.nef"), QStringLiteral("other/d.nef")});
    form_->FolderEdit->setText(edit);

    for (const QString& step : steps) {
        if (step == QLatin1String("!clear")) {
            form_->FolderEdit->clear();
        } else if (step == QLatin1String("!cancel")) {
            services_->open_files_answers.push_back(std::nullopt);
            form_->AddButton->click();
        } else {
            AddThroughDialog(step.split(QLatin1Char(',')));
        }
    }

    QCOMPARE(RelativeRows(), rows);
    QCOMPARE(form_->FileListView->rowCount(), rows.size());
    for (int row = 0; row < form_->RowCount(); ++row) {
        // Every row's folder ends with a separator, and the table cells show the same texts the
        // row accessors return.
        QVERIFY(form_->RowFolder(row).ends_with('/'));
        QCOMPARE(form_->FileListView->item(row, 0)->text(), QString::fromStdString(form_->RowFileName(row)));
        QCOMPARE(form_->FileListView->item(row, 1)->text(), QString::fromStdString(form_->RowFolder(row)));
    }
    QCOMPARE(form_->SelectedRow(), selected);
    QCOMPARE(form_->FolderEdit->text(), Resolve(edit_after));
    QCOMPARE(QString::fromStdString(form_->Last_Path), Resolve(last_path));
    QVERIFY(services_->informations.isEmpty() && services_->errors.isEmpty());
}

void ConvertFormTest::addFolder_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("rows");  // sorted

    // The expected lists are in QStringList::sort order, which is case-sensitive: "B.NEF" sorts
    // before "a.nef".
    QTest::newRow("NEF files in any case, not others, and the subfolder's")
        << QStringList{"a.nef", "B.NEF", "c.jpg", "sub/d.nef"} << "@" << QStringList{"B.NEF", "a.nef", "sub/d.nef"};
    QTest::newRow("mixed case taken, lookalikes not")
        << QStringList{"x.Nef", "x.nef.bak", "x.nefx", "nef"} << "@" << QStringList{"x.Nef"};
    QTest::newRow("folder named shots.nef scanned, not added")
        << QStringList{"shots.nef/e.nef"} << "@" << QStringList{"shots.nef/e.nef"};
    QTest::newRow("hidden file taken, dot folders passed over")
        << QStringList{".h.nef", ".dot/x.nef", "sub/.git/y.nef", "sub/s.nef"} << "@"
        << QStringList{".h.nef", "sub/s.nef"};
    // A link back to the parent could loop the scan forever; each file must be listed once.
    QTest::newRow("link back to a parent followed once at most")
        << QStringList{"a.nef", "sub/s.nef", "sub/up->.."} << "@" << QStringList{"a.nef", "sub/s.nef"};
    QTest::newRow("dead link passed over") << QStringList{"a.nef", "gone.nef->missing.nef"} << "@"
                                           << QStringList{"a.nef"};
    QTest::newRow("chosen folder with a trailing separator")
        << QStringList{"a.nef", "sub/b.nef"} << "@/" << QStringList{"a.nef", "sub/b.nef"};
    QTest::newRow("cancelled browser") << QStringList{"a.nef"} << "!cancel" << QStringList{};
}

void ConvertFormTest::addFolder()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, chosen);
    QFETCH(QStringList, rows);
    MakeTree(tree);
    services_->browse_answers.push_back(chosen == QLatin1String("!cancel") ? std::nullopt
                                                                            : std::optional<QString>(Resolve(chosen)));

    form_->AddFolderButton->click();

    QCOMPARE(services_->browse_calls.size(), 1u);
    // With no last path, the folder browser for adding starts with an empty root and initial
    // folder.
    QCOMPARE(services_->browse_calls[0].prompt, QStringLiteral("Select a NEF image folder"));
    QCOMPARE(services_->browse_calls[0].root, QString());
    QCOMPARE(services_->browse_calls[0].initial, QString());
    QStringList found = RelativeRows();
    found.sort();
    QCOMPARE(found, rows);
    for (int row = 0; row < form_->RowCount(); ++row) {
        // No doubled separator in any row, even when the chosen folder ends with one.
        QVERIFY(!RowPath(row).contains(QLatin1String("//")));
        QVERIFY(QFileInfo(RowPath(row)).isFile());
    }
    // The last row is selected; with no rows that is −1.
    QCOMPARE(form_->SelectedRow(), form_->RowCount() - 1);
}

void ConvertFormTest::addFolderTwiceAddsNothingAndSelectsTheLastFileFound()
{
    MakeTree({QStringLiteral("a.nef"), QStringLiteral("sub/b.nef"), QStringLiteral("z.nef")});
    // One answer queued for each of the two clicks.
    services_->browse_answers = {dir_->path(), dir_->path()};
    form_->AddFolderButton->click();
    const QStringList first = RelativeRows();
    const std::string last_path = form_->Last_Path;
    form_->SelectRow(0);

    form_->AddFolderButton->click();

    QCOMPARE(RelativeRows(), first);
    // The second scan adds nothing but still moves the selection from row 0 to row 2, the third
    // file.
    QCOMPARE(form_->SelectedRow(), 2);
    QCOMPARE(form_->Last_Path, last_path);
    // The second browser starts at the folder of the file added last.
    QCOMPARE(services_->browse_calls[1].root, QString::fromStdString(last_path));
    QCOMPARE(services_->browse_calls[1].initial, QString::fromStdString(last_path));
}

void ConvertFormTest::remove_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<int>("selected_after");
    QTest::addColumn<bool>("box");

    // After a removal the selection moves to the row before the removed one, or stays at 0 when
    // row 0 goes: row 2 of 4 → 1, row 3 → 2, a single row → −1.
    QTest::newRow("row 2 of 4") << 4 << 2 << QStringList{"f0.nef", "f1.nef", "f3.nef"} << 1 << false;
    QTest::newRow("row 0 of 4") << 4 << 0 << QStringList{"f1.nef", "f2.nef", "f3.nef"} << 0 << false;
    QTest::newRow("row 3 of 4") << 4 << 3 << QStringList{"f0.nef", "f1.nef", "f2.nef"} << 2 << false;
    QTest::newRow("single row") << 1 << 0 << QStringList{} << -1 << false;
    // With nothing selected, nothing is removed and an information box asks for a selection.
    QTest::newRow("nothing selected") << 4 << -1 << QStringList{"f0.nef", "f1.nef", "f2.nef", "f3.nef"} << -1 << true;
    QTest::newRow("empty list") << 0 << -1 << QStringList{} << -1 << false;
}

void ConvertFormTest::remove()
{
    QFETCH(int, count);
    QFETCH(int, selected);
    QFETCH(QStringList, remaining);
    QFETCH(int, selected_after);
    QFETCH(bool, box);
    QStringList files;
    for (int i = 0; i < count; ++i) files.append(QStringLiteral("f%1.nef").arg(i));
    MakeTree(files);
    if (count > 0) AddThroughDialog(files);
    // Adding selects the last row, so the selection is cleared before the row under test is
    // chosen.
    form_->FileListView->clearSelection();
    if (selected >= 0) form_->SelectRow(selected);

    form_->RemoveButton->click();

    QCOMPARE(RelativeRows(), remaining);
    QCOMPARE(form_->FileListView->rowCount(), remaining.size());
    QCOMPARE(form_->SelectedRow(), selected_after);
    QCOMPARE(services_->informations,
             box ? QStringList{QStringLiteral("Please select one NEF file to remove.")} : QStringList{});

    // The list still knows its rows: listed files select their row, the removed one comes back.
    for (int row = 0; row < remaining.size(); ++row) {
        AddThroughDialog({remaining[row]});
        QCOMPARE(form_->SelectedRow(), row);
    }
    // Adding every file again brings back only the removed one, so the count returns to the
    // original with no duplicate.
    if (count > 0) AddThroughDialog(files);
    QCOMPARE(form_->RowCount(), count);
    const QStringList rows = RelativeRows();
    QCOMPARE(QSet<QString>(rows.begin(), rows.end()).size(), count);
}

void ConvertFormTest::removeAllKeepsFolderAndLastPath()
{
    MakeTree({QStringLiteral("raw/a.nef"), QStringLiteral("raw/b.nef")});
    AddThroughDialog({QStringLiteral("raw/a.nef"), QStringLiteral("raw/b.nef")});

    form_->RemoveAllButton->click();

    QCOMPARE(form_->RowCount(), 0);
    QCOMPARE(form_->FileListView->rowCount(), 0);
    QCOMPARE(form_->SelectedRow(), -1);
    // Remove All keeps both the output folder text and Last_Path.
    QCOMPARE(form_->FolderEdit->text(), Resolve(QStringLiteral("@raw/")));
    QCOMPARE(QString::fromStdString(form_->Last_Path), Resolve(QStringLiteral("@raw/")));
    // No confirmation is asked.
    QVERIFY(services_->questions.isEmpty() && services_->informations.isEmpty());

    form_->RemoveAllButton->click();
    AddThroughDialog({QStringLiteral("raw/a.nef")});
    QCOMPARE(RelativeRows(), QStringList{QStringLiteral("raw/a.nef")});
}

void ConvertFormTest::anErrorInAHandlerGoesToAnErrorBox()
{
    FailingOpenDialog failing;
    // A window built on the failing services, separate from the fixture's own.
    TConvertForm form(failing);
    form.AddButton->click();
    QCOMPARE(failing.errors, QStringList{QStringLiteral("The file dialog failed.")});
    QCOMPARE(form.RowCount(), 0);
}

void ConvertFormTest::previewPicture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");  // invalid: loading fails
    QTest::newRow("landscape") << "landscape.jpg" << QSize(300, 200);
    QTest::newRow("camera-sized") << "camera.jpg" << QSize(4928, 3264);
    QTest::newRow("portrait") << "portrait.jpg" << QSize(80, 120);
    // "Not a picture" is a .jpg holding the bytes "raw"; "missing" has no file at all.
    QTest::newRow("not a picture") << "text.jpg" << QSize();
    QTest::newRow("missing") << "missing.jpg" << QSize();
}

void ConvertFormTest::previewPicture()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const QString path = Resolve(QLatin1Char('@') + file);
    if (size.isValid()) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(path, "JPEG"));
    } else if (file != QLatin1String("missing.jpg")) {
        MakeFile(file);
    }

    if (!size.isValid()) {
        // Both failing cases must throw std::runtime_error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, form_->LoadPreviewPicture(path.toStdString()));
        return;
    }
    const PictureSize loaded = form_->LoadPreviewPicture(path.toStdString());
    QCOMPARE(QSize(loaded.width, loaded.height), size);
    QVERIFY(!form_->PreviewImage->pixmap().isNull());
    // The shown picture is never taller than both the picture itself and the list view.
    QVERIFY(form_->PreviewImage->pixmap().height() <= std::max(size.height(), form_->FileListView->height()));
}

void ConvertFormTest::controlsLieInsideTheWindow_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");  // within the parent; an empty size is not checked
    QTest::newRow("FileGroupBox") << "FileGroupBox" << QRect(12, 9, 383, 251);
    QTest::newRow("FileListView") << "FileListView" << QRect(12, 21, 357, 164);
    QTest::newRow("AddButton") << "AddButton" << QRect(12, 189, 68, 18);
    QTest::newRow("AddFolderButton") << "AddFolderButton" << QRect(84, 189, 68, 18);
    QTest::newRow("PreviewButton") << "PreviewButton" << QRect(157, 189, 67, 18);
    QTest::newRow("RemoveButton") << "RemoveButton" << QRect(230, 189, 67, 18);
    QTest::newRow("RemoveAllButton") << "RemoveAllButton" << QRect(302, 189, 67, 18);
    QTest::newRow("wCheckBox") << "wCheckBox" << QRect(179, 212, 190, 17);
    QTest::newRow("aCheckBox") << "aCheckBox" << QRect(149, 231, 220, 17);
    QTest::newRow("FolderGroupBox") << "FolderGroupBox" << QRect(12, 266, 383, 52);
    QTest::newRow("FolderEdit") << "FolderEdit" << QRect(12, 21, 288, 20);
    QTest::newRow("FolderButton") << "FolderButton" << QRect(308, 20, 67, 19);
    QTest::newRow("FormatRadioGroup") << "FormatRadioGroup" << QRect(12, 323, 383, 52);
    for (int item = 0; item < 5; ++item)
        QTest::addRow("FormatItem%d", item) << QStringLiteral("FormatItem%1").arg(item) << QRect(8 + 74 * item, 22, 0, 0);
    QTest::newRow("ConvertButton") << "ConvertButton" << QRect(249, 383, 68, 18);
    QTest::newRow("CloseButton") << "CloseButton" << QRect(327, 383, 68, 18);
    QTest::newRow("WebLabel") << "WebLabel" << QRect(12, 385, 0, 0);
}

void ConvertFormTest::controlsLieInsideTheWindow()
{
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    ShowAndWait();
    QWidget* widget = form_->findChild<QWidget*>(control);
    QVERIFY(widget);

    QCOMPARE(widget->pos(), geometry.topLeft());
    if (!geometry.size().isEmpty()) QCOMPARE(widget->size(), geometry.size());
    QVERIFY(widget->isVisible());
    // Position mapped into window coordinates, since most controls sit inside group boxes.
    const QRect in_window(widget->mapTo(form_.get(), QPoint(0, 0)), widget->size());
    QVERIFY2(form_->rect().contains(in_window), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(control)
                                                               .arg(in_window.x()).arg(in_window.y())
                                                               .arg(in_window.width()).arg(in_window.height())));
    // Something is drawn there: the window's picture is not of one colour across the control.
    const QImage shot = form_->grab().toImage();
    // The grab covers the whole fixed-size window.
    QCOMPARE(shot.size(), QSize(408, 410));
    QSet<QRgb> colours;
    for (int y = in_window.top(); y <= in_window.bottom(); ++y)
        for (int x = in_window.left(); x <= in_window.right(); ++x) colours.insert(shot.pixel(x, y));
    // At least two colours within the control's rectangle.
    QVERIFY2(colours.size() > 1, qPrintable(control));
}

void ConvertFormTest::tabOrderFollowsTheLayout()
{
    const QStringList expected = {"FileListView", "AddButton",   "AddFolderButton", "PreviewButton", "RemoveButton",
                                  "RemoveAllButton", "wCheckBox", "aCheckBox",    "FolderEdit",    "FolderButton",
                                  "FormatItem0", "FormatItem1",  "FormatItem2",     "FormatItem3",   "FormatItem4",
                                  "ConvertButton", "CloseButton"};
    QStringList chain;
    QWidget* widget = form_->FileListView;
    do {
        // Only the named controls that take Tab focus are kept, skipping inner widgets in the
        // chain; the walk goes once round the circular chain.
        if (expected.contains(widget->objectName()) && (widget->focusPolicy() & Qt::TabFocus)) chain.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != form_->FileListView);
    QCOMPARE(chain, expected);
    // The web label takes no focus, so Tab never stops on it.
    QCOMPARE(form_->WebLabel->focusPolicy(), Qt::NoFocus);
}

void ConvertFormTest::selectionShowsOnlyWhileTheListHasFocus()
{
    MakeTree({QStringLiteral("a.nef"), QStringLiteral("b.nef")});
    AddThroughDialog({QStringLiteral("a.nef"), QStringLiteral("b.nef")});
    form_->SelectRow(0);
    ShowAndWait();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    const QRect cell = form_->FileListView->visualRect(form_->FileListView->model()->index(0, 1));
    // A point near the cell's right edge lies past the text, so it shows only the row's
    // background.
    const QPoint spot(cell.right() - 4, cell.center().y());  // past the end of the text
    const QColor base = form_->FileListView->palette().color(QPalette::Active, QPalette::Base);

    form_->FileListView->setFocus();
    QTRY_VERIFY(form_->FileListView->hasFocus());
    // With focus, the selected row is drawn in a colour other than the base.
    QVERIFY(form_->FileListView->viewport()->grab().toImage().pixelColor(spot) != base);

    form_->FolderEdit->setFocus();
    QTRY_VERIFY(form_->FolderEdit->hasFocus());
    // Without focus, the selected row is drawn in the base colour though it stays selected.
    QCOMPARE(form_->FileListView->viewport()->grab().toImage().pixelColor(spot), base);
    QCOMPARE(form_->SelectedRow(), 0);
}

void ConvertFormTest::nefFilterMatchesEveryLetterCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::newRow("lower") << "a.nef" << true;
    QTest::newRow("upper, as cameras write") << "DSC_0001.NEF" << true;
    QTest::newRow("mixed") << "x.Nef" << true;
    QTest::newRow("backup") << "x.nef.bak" << false;
    QTest::newRow("JPEG") << "x.jpg" << false;
}

// Native dialogs match filter patterns by letter case, so the pattern itself must take every case.
void ConvertFormTest::nefFilterMatchesEveryLetterCase()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);
    const QStringList& filters = form_->OpenDialog.filters;
    QCOMPARE(filters.size(), 2);
    QVERIFY(filters[0].startsWith(QLatin1String("NEF Files (")));
    QVERIFY(filters[1].startsWith(QLatin1String("All Files (")));
    QCOMPARE(form_->OpenDialog.default_suffix, QStringLiteral("nef"));

    const QRegularExpression in_brackets(QStringLiteral("\\(([^)]*)\\)"));
    const QString patterns = in_brackets.match(filters[0]).captured(1);
    bool matched = false;
    // A name counts as listed when any of the space-separated patterns matches;
    // wildcardToRegularExpression matches the whole name, so "x.nef.bak" fails.
    for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        matched = matched || QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch();
    QCOMPARE(matched, listed);
    // The "All Files" pattern must match every name.
    QVERIFY(QRegularExpression(QRegularExpression::wildcardToRegularExpression(in_brackets.match(filters[1]).captured(1)))
                .match(name)
                .hasMatch());
}

void ConvertFormTest::windowIconHasEverySize()
{
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    // Every listed square size must be in the icon.
    for (int size : {16, 24, 32, 48, 64, 72, 96, 128, 256}) QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    QCOMPARE(QApplication::applicationVersion(), QStringLiteral("1.0.0.0"));
}

void ConvertFormTest::desktopCentredPosition_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QPoint>("position");
    // ((1024 − 408)/2, (768 − 410)/2) = (308, 179).
    QTest::newRow("one screen") << QSize(408, 410) << QRect(0, 0, 1024, 768) << QPoint(308, 179);
    // The desktop starts at −1280: −1280 + (3200 − 408)/2 = 116, and (1080 − 410)/2 = 335.
    QTest::newRow("second screen on the left") << QSize(408, 410) << QRect(-1280, 0, 3200, 1080) << QPoint(116, 335);
    // When the desktop is smaller than the window both ways, the window goes to the desktop's
    // top-left corner.
    QTest::newRow("desktop smaller than the window") << QSize(408, 410) << QRect(0, 0, 300, 200) << QPoint(0, 0);
    QTest::newRow("desktop off the origin, too small")
        << QSize(408, 410) << QRect(100, 50, 200, 300) << QPoint(100, 50);
}

void ConvertFormTest::desktopCentredPosition()
{
    QFETCH(QSize, window);
    QFETCH(QRect, desktop);
    QFETCH(QPoint, position);
    QCOMPARE(DesktopCentredPosition(window, desktop), position);
}

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(ConvertFormTest)
#include "ConvertFormTest.moc"
