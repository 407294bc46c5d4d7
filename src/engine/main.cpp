#include "engine/EngineConfig.h"
#include "engine/EngineServer.h"
#include "engine/ShutdownSignal.h"

#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

// quillora-engine: reads its configuration as one JSON line on standard input (or, with
// "--config-file PATH", from a file only its owner can read) and serves until SIGTERM/SIGINT
// or, when the configuration came on standard input, until that input ends: the parent
// keeps it open for as long as the engine should run, and it closes by itself when the
// parent dies. Once it listens, it writes "listening on https://127.0.0.1:PORT" and a line
// feed to standard output, its only output there.
int main(int argc, char **argv)
{
    qSetMessagePattern(QStringLiteral("[quillora-engine] %{type} %{category}: %{message}"));

    QString error;
    std::optional<EngineConfig> config;
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    if (arguments.size() == 2 && arguments[0] == u"--config-file") {
        config = EngineConfig::fromPrivateFile(arguments[1], error);
    } else if (arguments.isEmpty()) {
        config = EngineConfig::fromStandardInput(error);
    } else {
        std::fputs("usage: quillora-engine [--config-file PATH]  (JSON configuration on stdin)\n", stderr);
        return 2;
    }
    if (!config) {
        qCritical().noquote() << "bad configuration:" << error;
        return 2;
    }

    EngineServer server(std::move(*config));
    // Open connections hold nothing that needs saving (a paused player's may stay open for
    // minutes), so the process ends as soon as it is asked to, without waiting for them;
    // only the disk cache's file and folder are removed first.
    const auto end = [&server] {
        server.stop();
        qInfo() << "stopped";
        server.removeDiskCache();
        std::fflush(stderr);
        std::_Exit(0);
    };
    ShutdownSignal::install(end);
    if (arguments.isEmpty())
        ShutdownSignal::watchStandardInput();
    if (!server.bind())
        return 1;
    server.serve();
    end();
}
