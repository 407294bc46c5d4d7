#pragma once

#include <stdexcept>

// A failure of the local database: SQLite errors, a file that cannot be opened, or a
// catalogue record of the wrong shape. The text is the one callers show or log.
class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
