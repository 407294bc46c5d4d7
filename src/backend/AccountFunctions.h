#pragma once

#include "backend/SlidingWindowLimit.h"

class FunctionRouter;
struct BackendContext;

// Account functions: registration with the per-device account limit and a per-address
// rate, the per-account device limit, favourites, claims and the profile document.
class AccountFunctions
{
public:
    static constexpr int AccountsPerDevice = 2;
    static constexpr int DevicesPerAccount = 4;
    static constexpr int DefaultRegistrationsPerAddress = 20; // per hour
    static constexpr int MaxFavourites = 500;
    // Lengths of the identifiers clients send: title codes, device ids and names.
    static constexpr int MaxCodeLength = 128;
    static constexpr int MaxDeviceIdLength = 128;
    static constexpr int MaxDeviceNameLength = 200;

    AccountFunctions(BackendContext &context, int registrationsPerAddress);
    void registerRoutes(FunctionRouter &router);

private:
    BackendContext &m_context;
    SlidingWindowLimit m_registrations;
};
