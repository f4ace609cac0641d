#include <QApplication>

#include "app/program.h"
#include "editor_window/command_line.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    tolvane::Program program(tolvane::ProgramArguments(argc, argv));
    program.Show();
    return QApplication::exec();
}
