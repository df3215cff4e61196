// Scripted answers to the window's dialogs and boxes, and a record of what the window asked.
#pragma once

#include "FormServices.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class FakeFormServices : public FormServices {
public:
    struct BrowseCall {
        QString prompt;
        QString root;
        QString initial;
    };

    // What the test sets: answers in order; once they run out, dialogs are cancelled and
    // questions answered No.
    std::deque<std::optional<QStringList>> open_files_answers;
    std::deque<std::optional<QString>> browse_answers;
    std::deque<bool> question_answers;
    // Runs inside every box, as a user could act while a box is open (e.g. ask the window to close).
    std::function<void(const QString&)> on_box;

    // What the test reads.
    std::vector<OpenDialogSettings> open_files_calls;
    std::vector<BrowseCall> browse_calls;
    QStringList informations;
    QStringList errors;
    QStringList questions;
    std::vector<QUrl> opened_urls;

    std::optional<QStringList> OpenFiles(QWidget*, const OpenDialogSettings& settings) override
    {
        open_files_calls.push_back(settings);
        return Next(open_files_answers);
    }
    std::optional<QString> BrowseForFolder(QWidget*, const QString& prompt, const QString& root,
                                           const QString& initial) override
    {
        browse_calls.push_back({prompt, root, initial});
        return Next(browse_answers);
    }
    void Information(QWidget*, const QString& text) override
    {
        informations.append(text);
        Box(text);
    }
    void Error(QWidget*, const QString& text) override
    {
        errors.append(text);
        Box(text);
    }
    bool Question(QWidget*, const QString& text) override
    {
        questions.append(text);
        Box(text);
        return Next(question_answers).value_or(false);
    }
    void OpenUrl(const QUrl& url) override { opened_urls.push_back(url); }

private:
    template <typename Answer>
    static std::optional<Answer> Next(std::deque<std::optional<Answer>>& answers)
    {
        std::optional<Answer> answer;
        if (answers.empty()) return answer;
        answer.swap(answers.front());
        answers.pop_front();
        return answer;
    }
    static std::optional<bool> Next(std::deque<bool>& answers)
    {
        if (answers.empty()) return std::nullopt;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Box(const QString& text)
    {
        if (on_box) on_box(text);
    }
};
