// The main window opening a file named on its command line, as the program does, until the text
// is drawn; then it ends at once, so that timing the whole process from outside gives the time
// to the shown file. With "interact" it then clicks into the text, types a letter and presses
// End, and prints how long each took until the control had painted again.
//
// usage: shown_bench FILE [interact]
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor_window/editor_window.h"
#include "platform/editor_control.h"

using namespace tolvane;

namespace {

// Notes each paint of the control's text area once the window shows a loaded file.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(TNembra& window) : window_(window) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The paint itself runs right after this filter, inside the same dispatch: once the
        // event loop returns, it is done.
        if (event->type() == QEvent::Paint && window_.windowTitle().startsWith("Tolvane: "))
            painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    TNembra& window_;
};

// Seconds on `clock` when the next paint is done.
double WaitForPaint(PaintWatch& watch, const QElapsedTimer& clock) {
    watch.painted = false;
    while (!watch.painted) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (clock.elapsed() > 600000) {
            std::fprintf(stderr, "shown_bench: nothing painted in 600 s\n");
            std::_Exit(1);
        }
    }
    return clock.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [interact]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    TNembra window({argv[1]});
    EditorControl* editor = window.editor();
    PaintWatch watch(window);
    editor->viewport()->installEventFilter(&watch);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    std::printf("shown %.3f\n", WaitForPaint(watch, clock));
    if (argc > 2 && std::strcmp(argv[2], "interact") == 0) {
        // On the first line, well into the text.
        clock.restart();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(300, 6));
        std::printf("click %.3f\n", WaitForPaint(watch, clock));
        clock.restart();
        QTest::keyClick(editor, Qt::Key_X);
        std::printf("key %.3f\n", WaitForPaint(watch, clock));
        clock.restart();
        QTest::keyClick(editor, Qt::Key_End);
        std::printf("end %.3f\n", WaitForPaint(watch, clock));
    }
    std::fflush(stdout);
    std::_Exit(0);
}
