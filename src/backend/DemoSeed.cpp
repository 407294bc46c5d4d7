/*
 * Fills a data folder in one pass: media files first, then the catalogue import, the accounts, the
 * password file and the app_config documents. The stores share one BackendDatabase opened in
 * run(). The password file links one run to the next: it is read before the accounts are handled
 * and written again after them.
 */
#include "backend/DemoSeed.h"

#include "backend/BackendDatabase.h"
#include "backend/CatalogueImport.h"
#include "backend/CatalogueStore.h"
#include "backend/DataFolder.h"
#include "backend/DemoCatalogue.h"
#include "backend/DemoMedia.h"
#include "backend/DocumentStore.h"
#include "backend/UserStore.h"
#include "common/RandomToken.h"
#include "common/VietnamTime.h"

#include <QFile>
#include <QJsonArray>
#include <QMap>

#include <cstdio>

namespace {

// expiry is empty for a free account, UserStore::PermanentExpiry, or a yyyy-MM-dd date. The
// expired account keeps vip true, so only the date tells it apart.
struct DemoAccount
{
    QString email;
    QString displayName;
    bool vip;
    QString expiry;
};

// Passwords of earlier runs, so that seeding again keeps the accounts usable.
QMap<QString, QString> readPasswords(const QString &path)
{
    QMap<QString, QString> passwords;
    QFile file(path);
    // A file that cannot be opened gives an empty map, so run() then makes new passwords.
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The empty piece after the final newline has only one part and is skipped.
            const QList<QByteArray> parts = line.trimmed().split(' ');
            if (parts.size() == 2)
                passwords.insert(QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]));
        }
    }
    return passwords;
}

}

DemoSeed::DemoSeed(const DataFolder &folder)
    : m_folder(folder)
{
}

void DemoSeed::run()
{
    const QJsonArray titles = DemoCatalogue::titles();
    std::printf("generating demo media (ffmpeg)...\n");
    std::fflush(stdout);
    // Posters are numbered by record, hence one per title. This comes before the database is
    // opened, so a failing ffmpeg leaves catalogue and accounts untouched.
    DemoMedia().generate(m_folder.storageRoot() + "/demo/clips", m_folder.postersDir(), int(titles.size()));

    BackendDatabase db(m_folder.databasePath());
    DocumentStore documents(db);
    UserStore users(db, documents);
    CatalogueStore catalogue(db);
    const auto summary = CatalogueImport(db, catalogue, documents).run(titles, CatalogueImport::Mode::FullCatalogue);
    std::printf("catalogue: %lld titles (added %d, changed %d, unchanged %d, removed %d)\n", qlonglong(titles.size()),
                summary.added, summary.changed, summary.unchanged, summary.removed);

    const QString yesterday = VietnamTime::today().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const QList<DemoAccount> accounts{
        {"free@quillora.demo", "Người Xem Thường", false, QString()},
        {"vip@quillora.demo", "Khách VIP", true, UserStore::PermanentExpiry},
        {"expired@quillora.demo", "VIP Hết Hạn", true, yesterday},
    };
    QMap<QString, QString> passwords = readPasswords(m_folder.demoAccountsPath());
    for (const DemoAccount &account : accounts) {
        // An account whose password is on file only has its profile reset, which also moves the
        // expired account's date to the new yesterday. An account without one gets a new password.
        // A missing account is created with a new password, even if the file still lists an old
        // one.
        const auto existing = users.byEmail(account.email);
        if (existing && passwords.contains(account.email)) {
            users.setProfile(existing->uid, account.displayName, account.vip, account.expiry);
            continue;
        }
        const QString password = RandomToken::urlSafe(9);
        passwords.insert(account.email, password);
        if (existing) {
            users.setPassword(existing->uid, password);
            users.setProfile(existing->uid, account.displayName, account.vip, account.expiry);
            continue;
        }
        const auto created = users.create({account.email, password, account.displayName, account.vip, account.expiry});
        // A few favourites, so the favourites screen and the new-episode badges have something to show.
        documents.update("users", created.uid, [&](QJsonObject &fields) {
            // The indexes need a catalogue of at least 31 titles. Only a new account gets here, so
            // later runs leave changed favourites alone.
            fields.insert("favoriteMovieCodes", QJsonArray{titles[1].toObject().value("code"),
                                                           titles[5].toObject().value("code"),
                                                           titles[30].toObject().value("code")});
            fields.insert("linhkhi", 35);
            fields.insert("currentDailyBinhNuoc", 3);
        });
    }
    // Rebuilt from the account list, so other lines of the old file are dropped. By now each
    // listed account has a password in the map.
    QByteArray passwordFile;
    for (const DemoAccount &account : accounts)
        passwordFile += account.email.toUtf8() + ' ' + passwords.value(account.email).toUtf8() + '\n';
    DataFolder::writePrivateFile(m_folder.demoAccountsPath(), passwordFile);

    // put() replaces all fields, so changes made to these three documents are reset by each run.
    documents.put("app_config", "status", QJsonObject{{"is_maintenance", false}});
    documents.put("app_config", "version_control", QJsonObject{{"download_url_windows", "https://example.com/quillora/download"}});
    documents.put("app_config", "global_notification",
                  QJsonObject{{"is_active", true},
                              {"noti_title", "Chào mừng đến với Quillora"},
                              {"noti_message", "Đây là bản trình diễn: mọi phim dùng chung vài đoạn video ngắn."}});

    std::printf("demo accounts (passwords in %s):\n", qPrintable(m_folder.demoAccountsPath()));
    for (const DemoAccount &account : accounts)
        std::printf("  %s  (%s)\n", qPrintable(account.email),
                    account.vip ? (account.expiry == yesterday ? "VIP, expired yesterday" : "VIP, permanent") : "free");
}
