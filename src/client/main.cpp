#include "app/ClientApplication.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    ClientApplication::prepareProcess();
    QGuiApplication app(argc, argv);
    ClientApplication client;
    client.start();
    return app.exec();
}
