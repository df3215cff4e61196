/*
 * Builds the converter's single window at fixed pixel positions and implements the ConverterWindow
 * operations the pipeline calls. Every button handler runs through Guarded, so an exception it
 * raises ends in an error box. The source list is held three times over: the table widget shows
 * it, rows_ holds each file's name and folder in row order, and row_of_path_ maps each full path
 * to its row. AddFile, DeleteRow and RemoveAllButtonClick change all three together. Paths cross
 * between std::string bytes and QString only through FromPath and ToPath. The constructor creates
 * the controls before it sets the tab order and connects handlers, because both of those steps use
 * the control pointers.
 */
#include "ConvertForms.h"

#include "ApplicationSettings.h"
#include "CaptionedGroupBox.h"
#include "FileSystem.h"
#include "FolderScan.h"
#include "LinkLabel.h"
#include "ProgramFolder.h"
#include "WorkingFiles.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>

#include <algorithm>
#include <stdexcept>
#include <utility>

TConvertForm* ConvertForm = nullptr;

// Paths are the file system's bytes outside the window; Qt maps them to text and back.
static QString FromPath(const std::string& path)
{
    // Decodes with the local file-name encoding, which is the same one QFile::encodeName reverses
    // in ToPath.
    return QFile::decodeName(QByteArray::fromStdString(path));
}

static std::string ToPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Keeps a widget from repainting until it goes out of scope, on every way out.
class UpdateBracket {
public:
    // The previous state is recorded so that nested brackets on one widget restore correctly. The
    // inner bracket puts back false, and only the outermost one turns updates on again.
    explicit UpdateBracket(QWidget* widget) : widget_(widget), was_enabled_(widget->updatesEnabled())
    {
        widget_->setUpdatesEnabled(false);
    }
    ~UpdateBracket() { widget_->setUpdatesEnabled(was_enabled_); }
    // A copy would restore the state a second time.
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    QWidget* widget_;
    bool was_enabled_;
};

template <typename Control, typename... Arguments>
static Control* MakeControl(const char* name, QWidget* parent, QRect geometry, Arguments&&... arguments)
{
    // The parent is passed last, after the control's own arguments. The parent then owns the
    // control and deletes it.
    auto* control = new Control(std::forward<Arguments>(arguments)..., parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

static QPushButton* MakeButton(const char* name, const QString& caption, QWidget* parent, QRect geometry)
{
    auto* button = MakeControl<QPushButton>(name, parent, geometry, caption);
    button->setAutoDefault(false);  // Enter and Escape press no button
    return button;
}

// A check box with its caption on the left of the box.
static QCheckBox* MakeCheckBox(const char* name, const QString& caption, QWidget* parent, QRect geometry)
{
    auto* box = MakeControl<QCheckBox>(name, parent, geometry, caption);
    // Right-to-left layout mirrors the control, so the caption sits on the left and the box on the
    // right.
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

static QTableWidgetItem* MakeListItem(const std::string& text)
{
    auto* item = new QTableWidgetItem(FromPath(text));
    // Leaving out ItemIsEditable keeps the cell read-only even if the edit triggers change.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

TConvertForm::TConvertForm(FormServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      services_(services)
{
    setObjectName(QStringLiteral("ConvertForm"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    // The 10-pixel font is inherited by every child control that does not set its own font.
    setFont(WindowFont(10));
    setFixedSize(408, 410);
    // Runs after setFixedSize, so the position is computed from the final size. The rectangle is
    // the virtual desktop, which spans all screens.
    move(DesktopCentredPosition(size(), screen()->virtualGeometry()));
    CreateControls();
    SetTabOrder();
    ConnectHandlers();
    // Anything FormCreate raises is shown in an error box instead of escaping the constructor.
    Guarded([this] { FormCreate(); });
}

TConvertForm::~TConvertForm()
{
    // Temporary files are removed first. The override cursor is released only if this window set
    // it, as tracked by wait_cursor_.
    FormDestroy();
    SetWaitCursor(false);
}

void TConvertForm::CreateControls()
{
    CreateFileGroup();
    CreateFolderGroup();
    CreateFormatGroup();
    ConvertButton = MakeButton("ConvertButton", QStringLiteral("Convert"), this, {249, 383, 68, 18});
    CloseButton = MakeButton("CloseButton", QStringLiteral("Exit"), this, {327, 383, 68, 18});
    CreateWebLabel();
    // The NEF filter names every letter case, for cameras write DSC_0001.NEF.
    OpenDialog.filters = {QStringLiteral("NEF Files (*.[nN][eE][fF])"), QStringLiteral("All Files (*)")};
    OpenDialog.default_suffix = QStringLiteral("nef");
}

void TConvertForm::CreateFileGroup()
{
    FileGroupBox = MakeControl<CaptionedGroupBox>("FileGroupBox", this, {12, 9, 383, 251}, QStringLiteral("NEF Files"));
    // The image lies beneath the list, which the preview hides while the image is shown.
    PreviewImage = MakeControl<QLabel>("PreviewImage", FileGroupBox, {75, 7, 225, 157});
    // The label stretches its pixmap to its own geometry, which SetPreviewGeometry sets.
    // LoadPreviewPicture only limits the height at which the picture is decoded.
    PreviewImage->setScaledContents(true);
    PreviewImage->hide();
    CreateFileList();
    AddButton = MakeButton("AddButton", QStringLiteral("Add Files"), FileGroupBox, {12, 189, 68, 18});
    AddFolderButton = MakeButton("AddFolderButton", QStringLiteral("Add Folder"), FileGroupBox, {84, 189, 68, 18});
    PreviewButton = MakeButton("PreviewButton", QStringLiteral("View"), FileGroupBox, {157, 189, 67, 18});
    RemoveButton = MakeButton("RemoveButton", QStringLiteral("Remove"), FileGroupBox, {230, 189, 67, 18});
    RemoveAllButton = MakeButton("RemoveAllButton", QStringLiteral("Remove All"), FileGroupBox, {302, 189, 67, 18});
    // Both check boxes end at x 369 (179+190 and 149+220), the same right edge as the list
    // (12+357).
    wCheckBox = MakeCheckBox("wCheckBox", QStringLiteral("Use camera white balance, if possible"), FileGroupBox,
                             {179, 212, 190, 17});
    aCheckBox = MakeCheckBox("aCheckBox", QStringLiteral("Average the whole image for white balance"), FileGroupBox,
                             {149, 231, 220, 17});
}

void TConvertForm::CreateFileList()
{
    // The table starts with 0 rows and 2 columns, file name and folder. The widths 120+210 leave
    // 27 of the list's 357 pixels unused.
    FileListView = MakeControl<QTableWidget>("FileListView", FileGroupBox, {12, 21, 357, 164}, 0, 2);
    FileListView->setHorizontalHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Folder")});
    FileListView->setColumnWidth(0, 120);
    FileListView->setColumnWidth(1, 210);
    FileListView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FileListView->horizontalHeader()->setHighlightSections(false);
    FileListView->verticalHeader()->hide();
    FileListView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows keep a fixed height of the font height plus 4 pixels, whatever the style's default.
    FileListView->verticalHeader()->setDefaultSectionSize(FileListView->fontMetrics().height() + 4);
    FileListView->setShowGrid(true);
    FileListView->setWordWrap(false);
    // Sorting stays off so that table row n always matches rows_[n] and the row numbers in
    // row_of_path_.
    FileListView->setSortingEnabled(false);
    FileListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With single selection, SelectedRow needs to read only the first selected row.
    FileListView->setSelectionMode(QAbstractItemView::SingleSelection);
    FileListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection shows only while the list has the focus.
    QPalette list_palette = FileListView->palette();
    list_palette.setColor(QPalette::Inactive, QPalette::Highlight, list_palette.color(QPalette::Inactive, QPalette::Base));
    list_palette.setColor(QPalette::Inactive, QPalette::HighlightedText, list_palette.color(QPalette::Inactive, QPalette::Text));
    FileListView->setPalette(list_palette);
}

void TConvertForm::CreateFolderGroup()
{
    FolderGroupBox = MakeControl<CaptionedGroupBox>("FolderGroupBox", this, {12, 266, 383, 52}, QStringLiteral("Output Folder"));
    FolderEdit = MakeControl<QLineEdit>("FolderEdit", FolderGroupBox, {12, 21, 288, 20});
    FolderButton = MakeButton("FolderButton", QStringLiteral("Browse"), FolderGroupBox, {308, 20, 67, 19});
}

// Five items in five columns of equal width across the group, each centred in the height below the
// group's caption; an item's id in FormatItems is its index.
void TConvertForm::CreateFormatGroup()
{
    FormatRadioGroup = MakeControl<CaptionedGroupBox>("FormatRadioGroup", this, {12, 323, 383, 52},
                                                      QStringLiteral("Output Image Format"));
    FormatItems = new QButtonGroup(FormatRadioGroup);
    const QStringList formats = {QStringLiteral("JPG/JPEG"), QStringLiteral("BMP"), QStringLiteral("GIF"),
                                 QStringLiteral("PNG"), QStringLiteral("TIFF")};
    for (int index = 0; index < formats.size(); ++index) {
        auto* item = new QRadioButton(formats[index], FormatRadioGroup);
        item->setObjectName(QStringLiteral("FormatItem%1").arg(index));
        // Columns start at 8 + 74 × index, that is 8, 82, 156, 230 and 304. The last one ends at
        // 378, inside the 383-wide group.
        item->setGeometry(8 + index * 74, 22, 74, 17);
        FormatItems->addButton(item, index);
    }
    // The group is exclusive and one item starts checked, so checkedId in FormatIndex does not
    // return -1 through user clicks.
    FormatItems->button(0)->setChecked(true);
}

void TConvertForm::CreateWebLabel()
{
    WebLabel = MakeControl<LinkLabel>("WebLabel", this, {12, 385, 92, 13}, QString::fromLatin1(kWebAddress));
    QFont link_font = WindowFont(11);
    link_font.setUnderline(true);
    WebLabel->setFont(link_font);
    QPalette link_palette = WebLabel->palette();
    link_palette.setColor(QPalette::WindowText, Qt::blue);
    WebLabel->setPalette(link_palette);
    WebLabel->setAlignment(Qt::AlignCenter);
    WebLabel->setCursor(Qt::PointingHandCursor);
    // Resizes the label to fit its 11-pixel underlined text, replacing the 92×13 size given at
    // creation.
    WebLabel->adjustSize();
}

void TConvertForm::SetTabOrder()
{
    const QList<QWidget*> order = {FileListView,     AddButton,        AddFolderButton,  PreviewButton,
                                   RemoveButton,     RemoveAllButton,  wCheckBox,        aCheckBox,
                                   FolderEdit,       FolderButton,     FormatItems->button(0),
                                   FormatItems->button(1), FormatItems->button(2), FormatItems->button(3),
                                   FormatItems->button(4), ConvertButton, CloseButton};
    // Each call places order[i] directly after order[i - 1], so the chain yields exactly the order
    // listed.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void TConvertForm::OnClick(QPushButton* button, std::function<void()> handler)
{
    // Each connection keeps its own moved copy of the handler for as long as the connection lasts.
    connect(button, &QPushButton::clicked, this, [this, handler = std::move(handler)] { Guarded(handler); });
}

void TConvertForm::ConnectHandlers()
{
    OnClick(AddButton, [this] { AddButtonClick(); });
    OnClick(AddFolderButton, [this] { AddFolderButtonClick(); });
    OnClick(RemoveButton, [this] { RemoveButtonClick(); });
    OnClick(RemoveAllButton, [this] { RemoveAllButtonClick(); });
    OnClick(PreviewButton, [this] { PreviewButtonClick(); });
    OnClick(FolderButton, [this] { FolderButtonClick(); });
    OnClick(ConvertButton, [this] { ConvertButtonClick(); });
    OnClick(CloseButton, [this] { CloseButtonClick(); });
    connect(WebLabel, &LinkLabel::clicked, this, [this] { Guarded([this] { WebLabelClick(); }); });
}

void TConvertForm::Guarded(const std::function<void()>& handler)
{
    // A std::exception's message is read as UTF-8. Any other thrown value gets a fixed text, so
    // nothing raised by a handler propagates out.
    try {
        handler();
    } catch (const std::exception& error) {
        services_.Error(this, QString::fromUtf8(error.what()));
    } catch (...) {
        services_.Error(this, QStringLiteral("An unexpected error occurred."));
    }
}

// ---- Creation, closing and destruction -------------------------------------------------------

void TConvertForm::FormCreate()
{
    // The program folder is taken once. The temporary-file names and the last added folder start
    // empty.
    App_Path = ProgramFolder();
    Temp_TIFF.clear();
    Temp_File.clear();
    Last_Path.clear();
}

void TConvertForm::FormDestroy()
{
    DeleteTempFiles();
}

void TConvertForm::FormCloseQuery(bool& can_close)
{
    // Exit is disabled while SetControlsEnabled(false) marks the window busy, and closing is
    // refused for that whole time.
    can_close = CloseButton->isEnabled();
}

void TConvertForm::closeEvent(QCloseEvent* event)
{
    bool can_close = true;
    FormCloseQuery(can_close);
    event->setAccepted(can_close);
}

void TConvertForm::CloseButtonClick()
{
    // close() goes through closeEvent, so Exit follows the same busy rule as the title-bar close
    // button.
    close();
}

void TConvertForm::WebLabelClick()
{
    services_.OpenUrl(QUrl(QString::fromLatin1(kWebAddress)));
}

void TConvertForm::FolderButtonClick()
{
    const QString text = FolderEdit->text();
    const std::optional<QString> chosen =
        services_.BrowseForFolder(this, QStringLiteral("Select a output folder"), text, text);
    // The chosen folder is used only if it still exists; cancelling or choosing a missing folder
    // leaves the edit unchanged.
    if (chosen && DirectoryExists(ToPath(*chosen))) FolderEdit->setText(*chosen);
}

// ---- Busy and idle ---------------------------------------------------------------------------

void TConvertForm::SetWaitCursor(bool wait)
{
    // Qt stacks override cursors, so setting one twice would need two restores. The flag keeps
    // each set matched by exactly one restore.
    if (wait == wait_cursor_) return;
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    wait_cursor_ = wait;
}

void TConvertForm::SetControlsEnabled(bool enabled, EditColour colour)
{
    using Controls = std::initializer_list<QWidget*>;
    for (QWidget* control : Controls{AddButton, AddFolderButton, PreviewButton, RemoveButton, RemoveAllButton, FolderEdit})
        control->setEnabled(enabled);

    const QPalette system = QApplication::palette();
    QPalette edit_palette = FolderEdit->palette();
    // ButtonFace gives the edit the system button colour, so a disabled edit looks inactive. Any
    // other value restores the normal base colour.
    edit_palette.setColor(QPalette::Base, colour == EditColour::ButtonFace ? system.color(QPalette::Button)
                                                                            : system.color(QPalette::Base));
    FolderEdit->setPalette(edit_palette);
    // repaint paints at once, without waiting for the event loop.
    FolderEdit->repaint();

    for (QWidget* control : Controls{FolderButton, ConvertButton, CloseButton, FormatRadioGroup, wCheckBox, aCheckBox})
        control->setEnabled(enabled);

    // The window is busy exactly while its controls are disabled, so the wait cursor follows
    // !enabled.
    SetWaitCursor(!enabled);
    // Handles pending events so that the disabled controls and the cursor appear before the caller
    // goes on.
    ProcessMessages();
}

void TConvertForm::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TConvertForm::SetNormalCursor()
{
    SetWaitCursor(false);
}

// ---- Boxes and the desktop -------------------------------------------------------------------

void TConvertForm::ShowInformation(const std::string& text)
{
    services_.Information(this, QString::fromStdString(text));
}

void TConvertForm::ShowError(const std::string& text)
{
    services_.Error(this, QString::fromStdString(text));
}

bool TConvertForm::Confirm(const std::string& text)
{
    return services_.Question(this, QString::fromStdString(text));
}

void TConvertForm::ShellOpen(const std::string& path)
{
    services_.OpenUrl(QUrl::fromLocalFile(FromPath(path)));
}

std::string TConvertForm::ApplicationTitle() const
{
    // Returns the name ApplyApplicationSettings set, which stays the same even when SetCaption
    // changes the window title.
    return QCoreApplication::applicationName().toStdString();
}

void TConvertForm::SetCaption(const std::string& caption)
{
    setWindowTitle(QString::fromStdString(caption));
}

// ---- Settings read by the pipeline -----------------------------------------------------------

bool TConvertForm::CameraWhiteBalanceChecked() const
{
    return wCheckBox->isChecked();
}

bool TConvertForm::AverageWhiteBalanceChecked() const
{
    return aCheckBox->isChecked();
}

std::string TConvertForm::FolderText() const
{
    return ToPath(FolderEdit->text());
}

void TConvertForm::SetFolderText(const std::string& text)
{
    FolderEdit->setText(FromPath(text));
}

int TConvertForm::FormatIndex() const
{
    // The value is the id given in CreateFormatGroup: 0 for JPG/JPEG through 4 for TIFF.
    return FormatItems->checkedId();
}

// ---- The preview -----------------------------------------------------------------------------

std::string TConvertForm::PreviewButtonCaption() const
{
    // Some desktops put accelerator marks into button captions; the caption is the mode all the same.
    return PreviewButton->text().remove(QLatin1Char('&')).toStdString();
}

void TConvertForm::SetPreviewButtonCaption(const std::string& caption)
{
    PreviewButton->setText(QString::fromStdString(caption));
}

void TConvertForm::EnablePreviewButton()
{
    PreviewButton->setEnabled(true);
}

PictureSize TConvertForm::LoadPreviewPicture(const std::string& path)
{
    QImageReader reader(FromPath(path));
    const QSize size = reader.size();
    // A camera-sized picture is decoded straight at about the height it is shown at, so that its
    // full resolution is never held; the image control stretches whatever it holds.
    const int shown_height = std::max(1, qRound(FileListView->height() * devicePixelRatioF()));
    // For example, a 4000×3000 picture shown in a 164-pixel-high list at ratio 1 decodes at
    // 219×164, since 4000 × 164 / 3000 = 218.7 rounds to 219. A picture no taller than the list is
    // read at full size.
    if (size.isValid() && size.height() > shown_height)
        reader.setScaledSize(QSize(std::max(1, qRound(static_cast<double>(size.width()) * shown_height / size.height())),
                                   shown_height));
    QImage picture = reader.read();
    // A size that cannot be read counts as a failure even if decoding succeeded. The returned size
    // is the file's own size, not the decoded one.
    if (!size.isValid() || picture.isNull())
        throw std::runtime_error("Cannot load the preview picture \"" + path + "\": " + reader.errorString().toStdString());
    PreviewImage->setPixmap(QPixmap::fromImage(std::move(picture)));
    return {size.width(), size.height()};
}

WidgetRect TConvertForm::ListGeometry() const
{
    const QRect list = FileListView->geometry();
    return {list.x(), list.y(), list.width(), list.height()};
}

int TConvertForm::FileGroupWidth() const
{
    return FileGroupBox->width();
}

void TConvertForm::SetPreviewGeometry(const WidgetRect& rect)
{
    PreviewImage->setGeometry(rect.left, rect.top, rect.width, rect.height);
}

void TConvertForm::SetListVisible(bool visible)
{
    FileListView->setVisible(visible);
}

void TConvertForm::SetPreviewVisible(bool visible)
{
    PreviewImage->setVisible(visible);
}

// ---- The source list -------------------------------------------------------------------------

int TConvertForm::RowCount() const
{
    return static_cast<int>(rows_.size());
}

std::string TConvertForm::RowFileName(int row) const
{
    // at() throws std::out_of_range for a row outside the list; inside a guarded handler that
    // becomes an error box.
    return rows_.at(static_cast<std::size_t>(row)).name;
}

std::string TConvertForm::RowFolder(int row) const
{
    return rows_.at(static_cast<std::size_t>(row)).folder;
}

int TConvertForm::SelectedRow() const
{
    const QModelIndexList selected = FileListView->selectionModel()->selectedRows();
    // -1 stands for no selection.
    return selected.isEmpty() ? -1 : selected.first().row();
}

// Selects without moving the keyboard focus or scrolling the row into view.
void TConvertForm::SelectRow(int row)
{
    FileListView->selectionModel()->select(FileListView->model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TConvertForm::AddButtonClick()
{
    const std::optional<QStringList> chosen = services_.OpenFiles(this, OpenDialog);
    // Cancelling adds nothing. Each chosen file goes through AddFile and its duplicate check.
    if (!chosen) return;
    for (const QString& file : *chosen) AddFile(ToPath(file));
}

void TConvertForm::AddFolderButtonClick()
{
    const QString last_path = FromPath(Last_Path);
    const std::optional<QString> chosen =
        services_.BrowseForFolder(this, QStringLiteral("Select a NEF image folder"), last_path, last_path);
    if (chosen) AddFolderFiles(ToPath(*chosen));
}

void TConvertForm::AddFolderFiles(const std::string& folder)
{
    ScanFolderForRawFiles(folder, [this](const std::string& path) { AddFile(path); });
}

// The duplicate test compares the path with every row's folder + name, exactly; the rows' full
// paths are kept in a table beside the list, so that comparison costs one look-up.
void TConvertForm::AddFile(const std::string& path)
{
    // A path that names no existing file is skipped without a message.
    if (!FileExists(path)) return;
    // Repainting waits until all changes to rows and selection are done, on either return path.
    const UpdateBracket bracket(FileListView);
    if (const auto listed = row_of_path_.find(path); listed != row_of_path_.end()) {
        // A path already in the list only selects its existing row.
        SelectRow(listed->second);
        return;
    }
    // For example, "/photos/DSC_0001.NEF" with '/' among the separators splits into the name
    // "DSC_0001.NEF" and the folder "/photos/".
    const std::size_t split = path.find_last_of(kPathSeparators);
    ListedFile file;
    file.name = split == std::string::npos ? path : path.substr(split + 1);
    file.folder = split == std::string::npos ? std::string() : path.substr(0, split + 1);
    // The folder always ends in the delimiter, so folder + name rebuilds the full path.
    if (file.folder.empty() || file.folder.back() != kPathDelimiter) file.folder += kPathDelimiter;

    const int row = RowCount();
    FileListView->insertRow(row);
    FileListView->setItem(row, 0, MakeListItem(file.name));
    // The folder of the first added file becomes the output folder, but only while the edit is
    // empty.
    if (FolderEdit->text().isEmpty()) FolderEdit->setText(FromPath(file.folder));
    Last_Path = file.folder;
    FileListView->setItem(row, 1, MakeListItem(file.folder));
    // The key is built from the stored parts, the same way DeleteRow rebuilds it, so the erase
    // there finds it.
    row_of_path_.emplace(file.folder + file.name, row);
    rows_.push_back(std::move(file));
    // Each newly added file becomes the selected row.
    SelectRow(row);
}

void TConvertForm::DeleteRow(int row)
{
    FileListView->removeRow(row);
    // row must be a valid index. The element is read for its key before it is erased.
    const auto removed = rows_.begin() + row;
    row_of_path_.erase(removed->folder + removed->name);
    rows_.erase(removed);
    // Rows below the removed one move up by one, so their map entries are lowered to match. For
    // example, removing row 1 of rows 0 to 2 turns the old row 2 into row 1.
    for (auto& [listed_path, listed_row] : row_of_path_)
        if (listed_row > row) --listed_row;
}

void TConvertForm::RemoveButtonClick()
{
    if (RowCount() == 0) return;
    const int selected = SelectedRow();
    if (selected < 0) {
        services_.Information(this, QStringLiteral("Please select one NEF file to remove."));
        return;
    }
    // The row above the removed one is selected next, or row 0 when the first row goes. Removing
    // row 3 selects row 2; removing row 0 of three selects the former row 1, which is now row 0.
    const int next = std::max(selected - 1, 0);
    DeleteRow(selected);
    // Nothing is selected once the list is empty.
    if (RowCount() > 0 && next <= RowCount() - 1) SelectRow(next);
}

void TConvertForm::RemoveAllButtonClick()
{
    if (RowCount() == 0) return;
    const UpdateBracket bracket(FileListView);
    // The table, rows_ and row_of_path_ are emptied together so they stay in step. Last_Path and
    // the output folder are kept.
    FileListView->setRowCount(0);
    rows_.clear();
    row_of_path_.clear();
}
