#pragma once

#include <QString>

class BackendDatabase;
class CatalogueStore;
class DataFolder;
class DocumentStore;
class HashingPool;
class NonceStore;
class TokenIssuer;
class UserStore;
class ViewGrants;

// What every request handler reaches: the stores, the token issuer, and how this server
// is seen from outside.
struct BackendContext
{
    const DataFolder &folder;
    BackendDatabase &db;
    DocumentStore &documents;
    UserStore &users;
    NonceStore &nonces;
    ViewGrants &grants;
    CatalogueStore &catalogue;
    const TokenIssuer &tokens;
    HashingPool &hashing;
    // Base of absolute URLs handed out (posters, episode storage), e.g. "http://127.0.0.1:5080".
    QString publicUrl;
    // Hand the engine the storage folder itself instead of this server's /storage endpoint.
    bool localStorageCredentials = false;
};
