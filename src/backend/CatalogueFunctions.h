#pragma once

class FunctionRouter;
struct BackendContext;

// The challenge-guarded catalogue reads: the sync challenge nonce, the incremental catalogue
// download, and single documents ("movies2" titles, "app_config" documents).
class CatalogueFunctions
{
public:
    static constexpr long long ChallengeLifetimeMs = 2 * 60 * 1000;

    explicit CatalogueFunctions(BackendContext &context);
    void registerRoutes(FunctionRouter &router);

private:
    BackendContext &m_context;
};
