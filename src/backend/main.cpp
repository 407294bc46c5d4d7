#include "backend/Cli.h"

#include <QCoreApplication>

#include <sodium.h>

#include <cstdio>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

int main(int argc, char *argv[])
{
#ifndef Q_OS_WIN
    // Everything the backend writes (database, keys, secrets, media) is for its owner only.
    umask(077);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("quillora-backend");
    if (sodium_init() < 0) {
        std::fprintf(stderr, "libsodium failed to initialise\n");
        return 1;
    }
    return Cli::run(QCoreApplication::arguments().mid(1));
}
