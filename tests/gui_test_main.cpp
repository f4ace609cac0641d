// gtest's main for the GUI tests: one QApplication for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

#include "drawn/form_font.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // As the program does before it makes a window.
    tolvane::InstallFormFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
