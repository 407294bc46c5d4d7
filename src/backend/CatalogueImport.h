#pragma once

#include <QJsonArray>
#include <QString>

class BackendDatabase;
class CatalogueStore;
class DocumentStore;

// Imports title records ({"movies":[...]}) into the catalogue in one transaction. Changed
// and new records get a fresh `last_updated`; unchanged ones keep theirs, so incremental
// syncs carry only real changes. Removed titles become `is_deleted` tombstones. When a title
// gains episodes, every user who follows it gets a `notifications` entry.
class CatalogueImport
{
public:
    enum class Mode {
        FullCatalogue, // titles missing from the import are removed
        Merge,         // titles missing from the import stay
    };

    struct Summary
    {
        int added = 0;
        int changed = 0;
        int unchanged = 0;
        int removed = 0;
        int notified = 0;
    };

    CatalogueImport(BackendDatabase &db, CatalogueStore &catalogue, DocumentStore &documents);

    // Throws std::invalid_argument for a malformed record (nothing is written then).
    Summary run(const QJsonArray &movies, Mode mode);

private:
    int notifyFollowers(const QString &code, const QString &episodeLabel);

    BackendDatabase &m_db;
    CatalogueStore &m_catalogue;
    DocumentStore &m_documents;
};
