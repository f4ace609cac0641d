#include <QApplication>
#include <cstring>

#include "app/command_line.h"
#include "app/program.h"
#include "os/process.h"

int main(int argc, char** argv) {
    // Started without a standard stream, the first file a Save opens would take its number, and
    // whatever the toolkit prints would land in the user's file.
    tolvane::os::ClosedStreams closed;
    if (const tolvane::os::Error err = tolvane::os::ReopenClosedStandardStreams(&closed)) {
        tolvane::os::WriteStandardError(std::string("tolvane: cannot open /dev/null: ") +
                                        std::strerror(err) + "\n");
        return 1;
    }
    // A file-size limit then fails the write with EFBIG, which a save reports and survives,
    // instead of ending the program with the user's edit.
    tolvane::os::IgnoreFileSizeLimit();
    // Read before the toolkit sees it: the user's one argument is a file name, whatever it says.
    std::vector<std::string> arguments = tolvane::ProgramArguments(argc, argv);
    tolvane::ToolkitCommandLine toolkit(argc, argv);
    QApplication application(toolkit.argc(), toolkit.argv());
    tolvane::Program program(std::move(arguments));
    program.Show();
    return QApplication::exec();
}
