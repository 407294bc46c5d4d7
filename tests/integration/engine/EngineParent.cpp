// A stand-in for the client in the engine's lifetime tests: starts the engine through the
// runner's EngineProcess, with the configuration line read from this program's standard
// input, prints the engine's process id, then runs until it is killed.
//
//   engine_parent ENGINE_EXECUTABLE

#include "runner/EngineProcess.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    std::string configuration;
    if (argc != 2 || !std::getline(std::cin, configuration))
        return 2;
    EngineProcess &engine = EngineProcess::instance();
    if (!engine.start(QString::fromLocal8Bit(argv[1]), QByteArray::fromStdString(configuration)))
        return 1;
    std::printf("%lld\n", static_cast<long long>(engine.processId()));
    std::fflush(stdout);
    return application.exec();
}
