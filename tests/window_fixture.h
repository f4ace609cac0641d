#pragma once

// Drives the main window as a user would, through its buttons and the dialogs seam, in a fresh
// temporary folder per test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "editor_window/editor_window.h"
#include "platform/dialogs.h"
#include "platform/editor_control.h"
#include "tests/test_files.h"

namespace tolvane::testing {

// The visible half of the document state, compact enough to compare as a whole.
struct WindowState {
    bool editor, save, saveas, close, search, formats, unix_checked, pc_checked, new_document;
    FileFormat format;
    std::string caption;
    bool operator==(const WindowState& o) const {
        return editor == o.editor && save == o.save && saveas == o.saveas && close == o.close &&
               search == o.search && formats == o.formats && unix_checked == o.unix_checked &&
               pc_checked == o.pc_checked && new_document == o.new_document && format == o.format &&
               caption == o.caption;
    }
    friend void PrintTo(const WindowState& s, std::ostream* out) {
        *out << "editor " << s.editor << " save " << s.save << " saveas " << s.saveas << " close "
             << s.close << " search " << s.search << " formats " << s.formats << " unix "
             << s.unix_checked << " pc " << s.pc_checked << " new " << s.new_document << " format "
             << int(s.format) << " caption \"" << s.caption << "\"";
    }
};

inline WindowState StartUpState() {
    return {false,
            false,
            false,
            false,
            false,
            false,
            true,
            false,
            false,
            FileFormat::Unix,
            "Tolvane : Unix Text File Editor Version 1.3"};
}
inline WindowState LoadedState(FileFormat format, const std::string& name) {
    const bool unix = format == FileFormat::Unix;
    return {true, true, true, true, true, true, unix, !unix, false, format, "Tolvane: " + name};
}
inline WindowState NewDocumentState() {
    return {true,
            false,
            true,
            true,
            true,
            true,
            true,
            false,
            true,
            FileFormat::Unix,
            "Tolvane: New File"};
}
inline WindowState ClosedState() {
    return {false,    false, false, false, false, false, true, false, false, FileFormat::Unix,
            "Tolvane"};
}

class WindowTest : public ::testing::Test {
protected:
    void Start(std::vector<std::string> arguments = {}) {
        window = std::make_unique<TNembra>(std::move(arguments));
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QApplication::processEvents();
    }

    template <class T = QPushButton>
    T* Control(const char* name) const {
        auto* control = window->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    void Click(const char* name) {
        Control(name)->click();
        QApplication::processEvents();
    }
    // Selects a format button as a user's click does: nothing happens when it is checked already.
    void ClickFormat(const char* name) {
        Control<QRadioButton>(name)->click();
        QApplication::processEvents();
    }
    void Type(const QString& keys) {
        window->editor()->setFocus();
        QTest::keyClicks(window->editor(), keys);
        QApplication::processEvents();
    }
    std::string Text() const { return std::string(window->editor()->Text()); }

    WindowState State() const {
        return {window->editor()->isEnabled(),
                Control("save_button")->isEnabled(),
                Control("saveas_button")->isEnabled(),
                Control("close_button")->isEnabled(),
                Control("sfwd")->isEnabled(),
                Control<QRadioButton>("Unix_format")->isEnabled() &&
                    Control<QRadioButton>("PC_format")->isEnabled(),
                Control<QRadioButton>("Unix_format")->isChecked(),
                Control<QRadioButton>("PC_format")->isChecked(),
                window->newDocument(),
                window->fileFormat(),
                window->windowTitle().toStdString()};
    }

    // The texts of the boxes shown so far, each as "caption: text".
    std::vector<std::string> Boxes() const {
        std::vector<std::string> shown;
        for (const auto& box : answers.boxes) {
            shown.push_back(box.caption.toStdString() + ": " + box.text.toStdString());
        }
        return shown;
    }
    static std::string ErrorCaption() { return "window_test"; }

    TempFolder folder;
    dialogs::TestAnswers answers;
    std::unique_ptr<TNembra> window;
};

}  // namespace tolvane::testing
