// TConvertForm: the one window of the program, with the source list, the output folder, the
// output format, the two white-balance options and the buttons that start the work.
#pragma once

#include "ConverterWindow.h"
#include "FormServices.h"

#include <QWidget>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class LinkLabel;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The address the link label shows and opens.
inline constexpr char kWebAddress[] = "https://www.quorvane.org/";

class TConvertForm : public QWidget, public ConverterWindow {
    Q_OBJECT
public:
    // The window asks the desktop for dialogs, boxes and links through services, which must outlive it.
    explicit TConvertForm(FormServices& services, QWidget* parent = nullptr);
    ~TConvertForm() override;

    // The controls; the window owns them. Each carries its name as its object name.
    QGroupBox* FileGroupBox;
    QGroupBox* FolderGroupBox;
    QLineEdit* FolderEdit;
    QPushButton* FolderButton;
    QPushButton* ConvertButton;
    QPushButton* CloseButton;
    QGroupBox* FormatRadioGroup;
    QButtonGroup* FormatItems;  // the five items of FormatRadioGroup; an item's id is its index
    OpenDialogSettings OpenDialog;
    LinkLabel* WebLabel;
    QTableWidget* FileListView;
    QPushButton* AddButton;
    QPushButton* AddFolderButton;
    QPushButton* RemoveButton;
    QPushButton* RemoveAllButton;
    QPushButton* PreviewButton;
    QLabel* PreviewImage;
    QCheckBox* wCheckBox;
    QCheckBox* aCheckBox;

    // Event handlers.
    void CloseButtonClick();
    void AddButtonClick();
    void WebLabelClick();
    void FolderButtonClick();
    void FormCreate();
    void FormDestroy();
    void AddFolderButtonClick();
    void RemoveButtonClick();
    void RemoveAllButtonClick();
    void FormCloseQuery(bool& can_close);

    // The window operations of the pipeline.
    void SetControlsEnabled(bool enabled, EditColour colour) override;
    void ShowInformation(const std::string& text) override;
    void ShowError(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    void ProcessMessages() override;
    bool CameraWhiteBalanceChecked() const override;
    bool AverageWhiteBalanceChecked() const override;
    std::string FolderText() const override;
    void SetFolderText(const std::string& text) override;
    int RowCount() const override;
    std::string RowFileName(int row) const override;
    std::string RowFolder(int row) const override;
    int SelectedRow() const override;
    void SelectRow(int row) override;
    int FormatIndex() const override;
    std::string ApplicationTitle() const override;  // the application's name (ApplyApplicationSettings)
    void SetCaption(const std::string& caption) override;
    void ShellOpen(const std::string& path) override;
    std::string PreviewButtonCaption() const override;
    void SetPreviewButtonCaption(const std::string& caption) override;
    void EnablePreviewButton() override;
    void SetNormalCursor() override;
    PictureSize LoadPreviewPicture(const std::string& path) override;
    WidgetRect ListGeometry() const override;
    int FileGroupWidth() const override;
    void SetPreviewGeometry(const WidgetRect& rect) override;
    void SetListVisible(bool visible) override;
    void SetPreviewVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct ListedFile {
        std::string name;
        std::string folder;  // ends in a separator
    };

    void CreateControls();
    void CreateFileGroup();
    void CreateFileList();
    void CreateFolderGroup();
    void CreateFormatGroup();
    void CreateWebLabel();
    void SetTabOrder();
    void ConnectHandlers();
    void OnClick(QPushButton* button, std::function<void()> handler);
    // Runs a handler; what it raises is shown in an error box and goes no further.
    void Guarded(const std::function<void()>& handler);
    void SetWaitCursor(bool wait);

    void AddFolderFiles(const std::string& folder);
    void AddFile(const std::string& path);
    void DeleteRow(int row);

    FormServices& services_;
    bool wait_cursor_ = false;
    // The rows' files in list order, and the row of each full path (folder + name).
    std::vector<ListedFile> rows_;
    std::unordered_map<std::string, int> row_of_path_;
};

// The one window of the running program.
extern TConvertForm* ConvertForm;
