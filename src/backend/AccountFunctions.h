#pragma once

class FunctionRouter;
struct BackendContext;

// Account functions: registration with the per-device account limit, the per-account
// device limit, favourites, claims and the profile document.
class AccountFunctions
{
public:
    static constexpr int AccountsPerDevice = 2;
    static constexpr int DevicesPerAccount = 4;

    explicit AccountFunctions(BackendContext &context);
    void registerRoutes(FunctionRouter &router);

private:
    BackendContext &m_context;
};
