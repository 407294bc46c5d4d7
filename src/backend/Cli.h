#pragma once

#include <QStringList>

// The command line: init, serve, import-catalogue, user, config, client-config, seed-demo.
namespace Cli {
int run(const QStringList &arguments);
}
