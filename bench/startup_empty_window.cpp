// The floor of the start-up bench: an empty Qt Widgets window of the main window's size, started
// and marked the same way as the program (see app/ui/StartupProbe.h).
#include <QApplication>
#include <QWidget>

#include "app/ui/StartupProbe.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(720, 210);
    window.show();
    kv::afterFirstPaint(&window, [] { kv::startupProbeMark("shown"); });
    return app.exec();
}
