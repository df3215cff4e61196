#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quorvane");
    QWidget window;
    window.setWindowTitle("Quorvane");
    window.setFixedSize(408, 410);
    window.show();
    return application.exec();
}
