#include "app/ClientApplication.h"
#include "data/DatabaseService.h"
#include "platform/AppPaths.h"
#include "platform/SingleInstance.h"
#include "playback/StreamEngine.h"

#include <QGuiApplication>

#include <optional>

using namespace std::chrono_literals;

int main(int argc, char *argv[])
{
    ClientApplication::prepareProcess();
    // A second start raises the running client's window and ends before it touches anything.
    SingleInstance instance(AppPaths::dataDir());
    if (instance.handOverToRunning())
        return 0;
    QGuiApplication app(argc, argv);
    instance.listen();
    std::optional<ClientApplication> client(std::in_place, &instance);
    client->start();
    const int code = app.exec();
    instance.stopListening();
    // The window and its screens go with the client. A title screen going starts an engine
    // stop without waiting for it; it ends here, while the event loop can still run it.
    client.reset();
    StreamEngine::instance().finishPending(2s);
    // So do the database's answers to the saves and loads the screens began on their way out
    // (and at quit): the application object delivers them, and it goes with this function.
    DatabaseService::instance().finishPending(2s);
    return code;
}
