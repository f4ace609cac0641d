#pragma once

// Drives the main window as a user would, through its buttons and the dialogs seam, in a fresh
// temporary folder per test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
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

// The visible half of the document state, compact enough to compare as a whole. Everything is off
// to begin with; the builders below name what they turn on.
struct WindowState {
    bool editor = false, save = false, saveas = false, close = false, search = false;
    bool formats = false, unix_checked = true, pc_checked = false, new_document = false;
    FileFormat format = FileFormat::Unix;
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
    WindowState state;
    state.caption = "Tolvane : Unix Text File Editor Version " TOLVANE_VERSION;
    return state;
}
// A document in the editor: every control it enables is on.
inline WindowState OpenDocumentState(const std::string& caption) {
    WindowState state;
    state.editor = state.save = state.saveas = state.close = state.search = state.formats = true;
    state.caption = caption;
    return state;
}
inline WindowState LoadedState(FileFormat format, const std::string& name) {
    WindowState state = OpenDocumentState("Tolvane: " + name);
    state.format = format;
    state.unix_checked = format == FileFormat::Unix;
    state.pc_checked = format == FileFormat::PC;
    return state;
}
inline WindowState NewDocumentState() {
    WindowState state = OpenDocumentState("Tolvane: New File");
    state.save = false;  // a new document has no file to save to
    state.new_document = true;
    return state;
}
inline WindowState ClosedState() {
    WindowState state;
    state.caption = "Tolvane";
    return state;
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
    // What the format buttons show when the pointer rests on them (both show the same).
    std::string FormatToolTip() {
        auto* button = Control<QRadioButton>("PC_format");
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &hover);
        EXPECT_EQ(button->toolTip(), Control<QRadioButton>("Unix_format")->toolTip());
        return button->toolTip().toStdString();
    }

    WindowState State() const {
        const auto* unix_format = Control<QRadioButton>("Unix_format");
        const auto* pc_format = Control<QRadioButton>("PC_format");
        WindowState state;
        state.editor = window->editor()->isEnabled();
        state.save = Control("save_button")->isEnabled();
        state.saveas = Control("saveas_button")->isEnabled();
        state.close = Control("close_button")->isEnabled();
        state.search = Control("sfwd")->isEnabled();
        state.formats = unix_format->isEnabled() && pc_format->isEnabled();
        state.unix_checked = unix_format->isChecked();
        state.pc_checked = pc_format->isChecked();
        state.new_document = window->newDocument();
        state.format = window->fileFormat();
        state.caption = window->windowTitle().toStdString();
        return state;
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
