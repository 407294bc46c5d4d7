#pragma once

// The libmpv player library, checked once at start-up.
namespace MpvLibrary {
// Throws std::runtime_error with a readable reason when libmpv cannot create a player.
void initialise();
}
