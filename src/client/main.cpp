#include "app/ClientApplication.h"
#include "playback/StreamEngine.h"

#include <QGuiApplication>

#include <optional>

using namespace std::chrono_literals;

int main(int argc, char *argv[])
{
    ClientApplication::prepareProcess();
    QGuiApplication app(argc, argv);
    std::optional<ClientApplication> client(std::in_place);
    client->start();
    const int code = app.exec();
    // The window and its screens go with the client. A title screen going starts an engine
    // stop without waiting for it; it ends here, while the event loop can still run it.
    client.reset();
    StreamEngine::instance().finishPending(2s);
    return code;
}
