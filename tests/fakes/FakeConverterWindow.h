// A scripted stand-in for the window: records what the pipeline shows and answers its questions.
#pragma once

#include "ConverterWindow.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Each query of ConverterWindow is answered from a public field the test sets, and each command is
// recorded in a field the test reads; no call reaches a widget.
class FakeConverterWindow : public ConverterWindow {
public:
    struct Row {
        std::string file_name;
        std::string folder;
    };

    // What the test sets.
    bool camera_white_balance = false;
    bool average_white_balance = false;
    std::string folder_text;
    std::vector<Row> rows;
    // -1 stands for no selected row, as the real window reports when nothing is selected.
    int selected_row = -1;
    int format_index = 0;
    std::deque<bool> confirm_answers;  // answers to Confirm, in order; No once they run out
    std::string preview_caption = "View";
    PictureSize picture_to_load{};      // what LoadPreviewPicture reports
    bool picture_load_fails = false;
    // The defaults match the real window's list view geometry and file group width, so preview
    // layout computed against the fake comes out as on screen.
    WidgetRect list_geometry{12, 21, 357, 164};
    int file_group_width = 383;
    std::function<void()> on_pump;      // runs at every pump, as a user's click would

    // What the test reads.
    std::vector<std::string> informations;
    std::vector<std::string> errors;
    std::vector<std::string> questions;
    std::vector<std::string> shell_opened;
    std::vector<std::string> captions;
    std::vector<std::string> loaded_pictures;
    std::vector<bool> enabled_states;  // every SetControlsEnabled, in order
    bool enabled = true;
    EditColour edit_colour = EditColour::Window;
    int pumps = 0;
    bool preview_button_enabled = true;
    bool normal_cursor = true;
    bool list_visible = true;
    bool preview_visible = false;
    WidgetRect preview_geometry{};

    // Like the real window, a state change also sets the preview button and cursor and pumps once,
    // so on_pump runs at every change of state.
    void SetControlsEnabled(bool on, EditColour colour) override
    {
        enabled = on;
        edit_colour = colour;
        preview_button_enabled = on;
        normal_cursor = on;
        enabled_states.push_back(on);
        ProcessMessages();
    }
    void ShowInformation(const std::string& text) override { informations.push_back(text); }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    // Every question is recorded, even when the scripted answers have run out and it is declined.
    bool Confirm(const std::string& text) override
    {
        questions.push_back(text);
        if (confirm_answers.empty()) return false;
        const bool answer = confirm_answers.front();
        confirm_answers.pop_front();
        return answer;
    }
    // A test can set on_pump to act in the middle of a run, since the pipeline pumps while it
    // works.
    void ProcessMessages() override
    {
        ++pumps;
        if (on_pump) on_pump();
    }
    bool CameraWhiteBalanceChecked() const override { return camera_white_balance; }
    bool AverageWhiteBalanceChecked() const override { return average_white_balance; }
    std::string FolderText() const override { return folder_text; }
    void SetFolderText(const std::string& text) override { folder_text = text; }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    // at() throws std::out_of_range for a row outside the list.
    std::string RowFileName(int row) const override { return rows.at(static_cast<std::size_t>(row)).file_name; }
    std::string RowFolder(int row) const override { return rows.at(static_cast<std::size_t>(row)).folder; }
    int SelectedRow() const override { return selected_row; }
    void SelectRow(int row) override { selected_row = row; }
    int FormatIndex() const override { return format_index; }
    std::string ApplicationTitle() const override { return "Quorvane"; }
    void SetCaption(const std::string& caption) override { captions.push_back(caption); }
    void ShellOpen(const std::string& path) override { shell_opened.push_back(path); }
    std::string PreviewButtonCaption() const override { return preview_caption; }
    void SetPreviewButtonCaption(const std::string& caption) override { preview_caption = caption; }
    void EnablePreviewButton() override { preview_button_enabled = true; }
    void SetNormalCursor() override { normal_cursor = true; }
    // Throwing std::runtime_error matches the real window on a file it cannot load; only
    // successful loads are recorded.
    PictureSize LoadPreviewPicture(const std::string& path) override
    {
        if (picture_load_fails) throw std::runtime_error("Cannot load " + path);
        loaded_pictures.push_back(path);
        return picture_to_load;
    }
    WidgetRect ListGeometry() const override { return list_geometry; }
    int FileGroupWidth() const override { return file_group_width; }
    void SetPreviewGeometry(const WidgetRect& rect) override { preview_geometry = rect; }
    void SetListVisible(bool visible) override { list_visible = visible; }
    void SetPreviewVisible(bool visible) override { preview_visible = visible; }
};
