#include "playback/MpvLibrary.h"

#include <mpv/client.h>

#include <clocale>
#include <stdexcept>
#include <string>

namespace MpvLibrary {

void initialise()
{
    // libmpv parses numbers with the C library; any other numeric locale breaks it.
    std::setlocale(LC_NUMERIC, "C");
    const unsigned long version = mpv_client_api_version();
    if ((version >> 16) < 2)
        throw std::runtime_error("libmpv client API " + std::to_string(version >> 16) + " is too old (2 or newer needed)");
    mpv_handle *probe = mpv_create();
    if (!probe)
        throw std::runtime_error("libmpv cannot create a player");
    // The probe only shows that a player starts: without configuration files, scripts (a
    // thread each) and output devices, its start stays off the window's way at launch.
    for (const char *option : {"config", "load-scripts", "osc", "ytdl", "load-stats-overlay", "load-osd-console",
                               "load-auto-profiles", "terminal"})
        mpv_set_option_string(probe, option, "no");
    mpv_set_option_string(probe, "vo", "null");
    mpv_set_option_string(probe, "ao", "null");
    const int status = mpv_initialize(probe);
    mpv_terminate_destroy(probe);
    if (status < 0)
        throw std::runtime_error(std::string("libmpv cannot start a player: ") + mpv_error_string(status));
}

}
