/*
 * Turns command-line arguments into one administrative action on a data folder and an exit code.
 * run() picks a handler by the first word. The handler builds its own parser, loads the folder,
 * opens the database where it needs one, and passes the work to the stores or the server. Failures
 * travel as exceptions: UsageError means the command was typed wrongly, while other exceptions
 * mean the command itself failed. Results go to standard output; prompts and errors go to standard
 * error, so output can be piped.
 */
#include "backend/Cli.h"

#include "backend/BackendDatabase.h"
#include "backend/BackendServer.h"
#include "backend/CatalogueImport.h"
#include "backend/CatalogueStore.h"
#include "backend/ClientConfig.h"
#include "backend/DataFolder.h"
#include "backend/DemoSeed.h"
#include "backend/DocumentStore.h"
#include "backend/UserStore.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTextStream>

#include <cstdio>
#include <stdexcept>

#ifndef Q_OS_WIN
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Written by hand, not generated from the parsers below, so an option changed in a handler has to
// be changed here as well. run() prints it for help and after a UsageError.
constexpr auto Usage = R"(usage: quillora-backend <command> [options]

  init --data DIR [--project ID]
  serve --data DIR [--listen HOST:PORT] [--tls-cert FILE --tls-key FILE]
        [--public-url URL] [--local-storage] [--registrations-per-address N]
  import-catalogue --data DIR [--merge] FILE
  user add --data DIR --email E [--name N] [--vip] [--expiry yyyy-MM-dd|"Vĩnh viễn"]
  user set --data DIR --email E [--name N] [--vip yes|no] [--expiry D|none]
           [--password] [--enable]
  user disable --data DIR --email E
  user revoke --data DIR --email E
  config set --data DIR status|version_control|global_notification KEY=VALUE...
  client-config --data DIR --url URL [--out FILE] [--support-url URL] [--renewal-url URL]
  seed-demo --data DIR

Passwords are read from standard input (one line), never from the command line.
)";

// Marks a mistake in how the command was typed. run() answers it with the usage text and exit code
// 2, where a plain runtime_error gives its message alone and exit code 1.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Without valueName the option is a flag, tested with isSet(). With one, the parser takes the next
// argument as its value.
QCommandLineOption option(const char *name, const char *help, const char *valueName = nullptr)
{
    return valueName ? QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help), QString::fromLatin1(valueName))
                     : QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help));
}

// Uses QCommandLineParser::parse() because process() would print and exit by itself, bypassing the
// error handling in run(). The program name is put in front because the parser skips the first
// entry of the list.
void parse(QCommandLineParser &parser, const QStringList &arguments)
{
    // Makes "-data" mean the same as "--data"; by default Qt would read it as the short options d,
    // a, t and a.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(QStringList{"quillora-backend"} + arguments))
        throw UsageError(parser.errorText().toStdString());
}

// Fetches an option the command can't do without. An option given with an empty value is refused
// just like a missing one.
QString required(const QCommandLineParser &parser, const char *name)
{
    const QString value = parser.value(QString::fromLatin1(name));
    if (value.isEmpty())
        throw UsageError(std::string("--") + name + " is required");
    return value;
}

// For commands that need an existing folder; load() throws when it was never initialised. init and
// seed-demo don't use this, since they may have to create the folder before loading it.
DataFolder loadFolder(const QCommandLineParser &parser)
{
    DataFolder folder(required(parser, "data"));
    folder.load();
    return folder;
}

// Reads one line from standard input, with echo switched off while a terminal is attached. End of
// input yields an empty string, which the length check refuses. Spaces are kept as part of the
// password.
QString readPassword()
{
#ifndef Q_OS_WIN
    // Hide typing when a person enters it; a pipe is read as it is.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        // The prompt goes to standard error so that it doesn't mix with a command's result on
        // standard output.
        std::fprintf(stderr, "Password: ");
        tcgetattr(STDIN_FILENO, &saved);
        termios hidden = saved;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
    }
#endif
    QTextStream in(stdin);
    const QString password = in.readLine();
#ifndef Q_OS_WIN
    // Echo comes back before the length check below, because that check may throw and would
    // otherwise leave the user's terminal silent. The newline replaces the one whose echo was
    // hidden.
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
#endif
    if (password.size() < 6)
        throw UsageError("the password (standard input) must have at least 6 characters");
    return password;
}

// Creates the folder and its keys, then reads them back. initialise() throws on a folder that is
// already set up, so running this twice doesn't replace the keys.
int init(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOptions({option("data", "data folder", "DIR"), option("project", "project id", "ID")});
    parse(parser, arguments);
    DataFolder folder(required(parser, "data"));
    folder.initialise(parser.isSet("project") ? parser.value("project") : QStringLiteral("quillora-local"));
    // initialise() writes files but sets no members; without load() the project id printed below
    // would be empty.
    folder.load();
    BackendDatabase db(folder.databasePath());
    std::printf("initialised %s (project %s)\n", qPrintable(folder.root()), qPrintable(folder.projectId()));
    return 0;
}

// Translates the options into BackendServer::Options and runs the server, whose result becomes the
// exit code. The listen address and the registration limit keep the defaults of Options unless
// given.
int serve(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOptions({option("data", "data folder", "DIR"), option("listen", "host:port", "ADDRESS"),
                       option("tls-cert", "certificate", "FILE"), option("tls-key", "key", "FILE"),
                       option("public-url", "external base URL", "URL"),
                       option("local-storage", "hand out local-folder storage credentials"),
                       option("registrations-per-address", "accounts one address may register per hour", "N")});
    parse(parser, arguments);
    DataFolder folder = loadFolder(parser);
    BackendServer::Options options;
    if (parser.isSet("listen")) {
        const QString listen = parser.value("listen");
        // Splits at the last colon so that IPv6 hosts work: "[::1]:443" gives port 443 and host
        // "[::1]", whose brackets are then stripped to "::1". A missing colon (-1) and an empty
        // host (0) are both refused by the check on colon. Port 0 is accepted.
        const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        options.port = listen.mid(colon + 1).toInt(&ok);
        if (colon <= 0 || !ok || options.port < 0 || options.port > 65535)
            throw UsageError("--listen wants HOST:PORT, e.g. 127.0.0.1:0");
        options.host = listen.left(colon);
        if (options.host.startsWith('[') && options.host.endsWith(']'))
            options.host = options.host.mid(1, options.host.size() - 2);
    }
    options.tlsCert = parser.value("tls-cert");
    options.tlsKey = parser.value("tls-key");
    options.publicUrl = parser.value("public-url");
    options.localStorageCredentials = parser.isSet("local-storage");
    // toInt() reports text such as "abc" through ok, and the range check refuses 0, so a mistyped
    // limit stops the start instead of taking effect.
    if (parser.isSet("registrations-per-address")) {
        bool ok = false;
        options.registrationsPerAddress = parser.value("registrations-per-address").toInt(&ok);
        if (!ok || options.registrationsPerAddress < 1)
            throw UsageError("--registrations-per-address wants a whole number of 1 or more");
    }
    return BackendServer(folder, options).run();
}

// Reads and checks the file before opening the database, so an unreadable or malformed file ends
// the command with the catalogue untouched.
int importCatalogue(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOptions({option("data", "data folder", "DIR"), option("merge", "keep titles missing from FILE")});
    parser.addPositionalArgument("file", "catalogue JSON {\"movies\":[...]}");
    parse(parser, arguments);
    if (parser.positionalArguments().size() != 1)
        throw UsageError("import-catalogue wants exactly one FILE");
    DataFolder folder = loadFolder(parser);
    QFile file(parser.positionalArguments().first());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.fileName().toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // object() returns an empty object when the top level is something else, so this test also
    // refuses a file that is a bare array.
    if (error.error != QJsonParseError::NoError || !document.object().value("movies").isArray())
        throw std::runtime_error("the file is not a JSON object with a \"movies\" array");
    BackendDatabase db(folder.databasePath());
    CatalogueStore catalogue(db);
    DocumentStore documents(db);
    // Without --merge the file counts as the full catalogue, so a partial file needs the flag to
    // keep the titles it doesn't mention.
    const auto summary = CatalogueImport(db, catalogue, documents)
                             .run(document.object().value("movies").toArray(),
                                  parser.isSet("merge") ? CatalogueImport::Mode::Merge : CatalogueImport::Mode::FullCatalogue);
    std::printf("added %d, changed %d, unchanged %d, removed %d, followers notified %d\n", summary.added,
                summary.changed, summary.unchanged, summary.removed, summary.notified);
    return 0;
}

// Passes a valid expiry through unchanged and throws otherwise. "user add" hands over an empty
// string when --expiry is missing, so isValidExpiry() decides that case too.
QString checkedExpiry(const QString &expiry)
{
    if (!UserStore::isValidExpiry(expiry))
        throw UsageError("--expiry wants yyyy-MM-dd or \"Vĩnh viễn\"");
    return expiry;
}

// Handles the four account actions. "add" finishes on its own path; the others first look up the
// account by e-mail and then work with its uid.
int user(const QStringList &arguments)
{
    if (arguments.isEmpty())
        throw UsageError("user wants add, set, disable or revoke");
    const QString action = arguments.first();
    QCommandLineParser parser;
    parser.addOptions({option("data", "data folder", "DIR"), option("email", "e-mail", "E"),
                       option("name", "display name", "N"), option("expiry", "VIP expiry", "D"),
                       option("password", "read a new password from standard input"),
                       option("enable", "enable a disabled account")});
    // The shape of --vip depends on the action, which is why the action is read before parsing:
    // "add" takes a bare flag, while "set" needs yes or no so that it can also withdraw the
    // status.
    if (action == "set")
        parser.addOption(option("vip", "yes or no", "FLAG"));
    else
        parser.addOption(option("vip", "VIP account"));
    parse(parser, arguments.mid(1));
    DataFolder folder = loadFolder(parser);
    // Trimmed and lower-cased before both creation and lookup, so the same address finds its
    // account however it was typed.
    const QString email = required(parser, "email").trimmed().toLower();
    BackendDatabase db(folder.databasePath());
    DocumentStore documents(db);
    UserStore users(db, documents);

    if (action == "add") {
        if (!UserStore::isValidEmail(email))
            throw UsageError("--email is not an e-mail address");
        // Checked before readPassword() runs, so a wrong date is reported without first asking for
        // a password.
        const QString expiry = checkedExpiry(parser.value("expiry"));
        try {
            // A password that is too short throws UsageError, a runtime_error, so the
            // invalid_argument handler doesn't catch it and run() reports it as a usage mistake.
            const auto created = users.create({email, readPassword(), parser.value("name"), parser.isSet("vip"), expiry});
            std::printf("added %s (uid %s)\n", qPrintable(created.email), qPrintable(created.uid));
        } catch (const std::invalid_argument &) {
            throw std::runtime_error("an account with this e-mail exists already");
        }
        return 0;
    }
    const auto existing = users.byEmail(email);
    if (!existing)
        throw std::runtime_error("no account with this e-mail");
    // "user set --enable" is the way back: it makes the same call with false.
    if (action == "disable") {
        users.setDisabled(existing->uid, true);
        std::printf("disabled %s; its sessions are revoked\n", qPrintable(email));
        return 0;
    }
    if (action == "revoke") {
        users.revokeSessions(existing->uid);
        std::printf("revoked every session of %s; it signs in again with its password\n", qPrintable(email));
        return 0;
    }
    if (action != "set")
        throw UsageError("user wants add, set, disable or revoke");
    // setProfile() takes name, VIP flag and expiry together, so the stored values are the starting
    // point and the options given replace them. Leaving an option out therefore keeps what the
    // account had.
    bool vip = existing->vip;
    if (parser.isSet("vip")) {
        const QString flag = parser.value("vip").toLower();
        if (flag != "yes" && flag != "no")
            throw UsageError("--vip wants yes or no");
        vip = flag == "yes";
    }
    QString expiry = existing->vipExpiry;
    // "none" clears the expiry and skips validation; other text must pass checkedExpiry(). isSet()
    // tells an absent option from one given as empty, so --name "" does set an empty name.
    if (parser.isSet("expiry"))
        expiry = parser.value("expiry") == "none" ? QString() : checkedExpiry(parser.value("expiry"));
    users.setProfile(existing->uid, parser.isSet("name") ? parser.value("name") : existing->displayName, vip, expiry);
    if (parser.isSet("password"))
        users.setPassword(existing->uid, readPassword());
    if (parser.isSet("enable"))
        users.setDisabled(existing->uid, false);
    // Both formats take the e-mail as their single argument; keep it that way when editing either.
    std::printf(parser.isSet("password") ? "updated %s; its sessions are revoked\n" : "updated %s\n", qPrintable(email));
    return 0;
}

// Edits one app_config document in place. Keys that aren't mentioned keep their values, and with
// no assignments the command just prints the document.
int config(const QStringList &arguments)
{
    if (arguments.value(0) != "set")
        throw UsageError("config wants: set --data DIR DOCUMENT KEY=VALUE...");
    QCommandLineParser parser;
    parser.addOption(option("data", "data folder", "DIR"));
    parser.addPositionalArgument("document", "status, version_control or global_notification");
    parse(parser, arguments.mid(1));
    const QStringList positional = parser.positionalArguments();
    const QString name = positional.value(0);
    // Limiting the names keeps a typing error from creating a stray document.
    if (name != "status" && name != "version_control" && name != "global_notification")
        throw UsageError("the document is one of status, version_control, global_notification");
    DataFolder folder = loadFolder(parser);
    BackendDatabase db(folder.databasePath());
    DocumentStore documents(db);
    const auto document = documents.update("app_config", name, [&](QJsonObject &fields) {
        for (const QString &assignment : positional.mid(1)) {
            // Splits at the first equals sign, so "a=b=c" stores "b=c" under "a". Position 0 would
            // mean an empty key and is refused along with a missing sign.
            const qsizetype equals = assignment.indexOf(QLatin1Char('='));
            if (equals <= 0)
                throw UsageError("expected KEY=VALUE, got " + assignment.toStdString());
            const QString key = assignment.left(equals);
            const QString text = assignment.mid(equals + 1);
            // "KEY=" with nothing after it deletes the key; to store an empty string, pass "" as a
            // JSON literal.
            if (text.isEmpty()) {
                fields.remove(key);
                continue;
            }
            // JSON literals (true, 3, "x", {...}) keep their type; anything else is text.
            const QJsonDocument literal = QJsonDocument::fromJson(("[" + text + "]").toUtf8());
            // The brackets are there because a bare scalar isn't a document to every Qt JSON
            // parser. "3" becomes [3] and is stored as a number, "1.2.3" fails to parse and stays
            // text, and "1,2" gives two elements and also stays text. A value like 1.10 parses as
            // the number 1.1, so quote it inside the value to keep it as text.
            fields.insert(key, literal.isArray() && literal.array().size() == 1 ? literal.array().first() : QJsonValue(text));
        }
    });
    std::printf("app_config/%s: %s\n", qPrintable(name),
                QJsonDocument(document.fields).toJson(QJsonDocument::Compact).constData());
    return 0;
}

// Writes the settings a client needs to reach this server. The output defaults to quillora.json in
// the current directory, and an existing file there is overwritten.
int clientConfig(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOptions({option("data", "data folder", "DIR"), option("url", "this server's base URL", "URL"),
                       option("out", "file to write", "FILE"), option("support-url", "support chat link", "URL"),
                       option("renewal-url", "VIP renewal page", "URL")});
    parse(parser, arguments);
    DataFolder folder = loadFolder(parser);
    const QJsonObject settings = ClientConfig::build(
        folder, required(parser, "url"),
        parser.isSet("support-url") ? parser.value("support-url") : QStringLiteral("https://example.com/support"),
        parser.isSet("renewal-url") ? parser.value("renewal-url") : QStringLiteral("https://example.com/renew"));
    const QString out = parser.isSet("out") ? parser.value("out") : QStringLiteral("quillora.json");
    // It holds the client API key and the engine credentials key.
    DataFolder::writePrivateFile(out, QJsonDocument(settings).toJson());
    std::printf("wrote %s\n", qPrintable(out));
    return 0;
}

// Prepares a folder if needed and fills it with demo data. On an already initialised folder
// --project has no effect, because the stored project id is loaded instead.
int seedDemo(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOptions({option("data", "data folder", "DIR"), option("project", "project id for a new folder", "ID")});
    parse(parser, arguments);
    DataFolder folder(required(parser, "data"));
    if (!folder.isInitialised())
        folder.initialise(parser.isSet("project") ? parser.value("project") : QStringLiteral("quillora-local"));
    folder.load();
    DemoSeed(folder).run();
    return 0;
}

}

namespace Cli {

// Expects the arguments without the program name. Returns 0 on success, 1 when a command fails and
// 2 for wrong usage; serve returns whatever the server's run() gives.
int run(const QStringList &arguments)
{
    // value(0) yields an empty string for an empty list, which is then treated as a request for
    // help.
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    try {
        if (command == "init")
            return init(rest);
        if (command == "serve")
            return serve(rest);
        if (command == "import-catalogue")
            return importCatalogue(rest);
        if (command == "user")
            return user(rest);
        if (command == "config")
            return config(rest);
        if (command == "client-config")
            return clientConfig(rest);
        if (command == "seed-demo")
            return seedDemo(rest);
        // Asked-for help goes to standard output with code 0; an unknown command gets the same
        // text on standard error with code 2.
        std::fputs(Usage, command.isEmpty() || command == "--help" || command == "help" ? stdout : stderr);
        return command.isEmpty() || command == "--help" || command == "help" ? 0 : 2;
    } catch (const UsageError &error) {
        // This handler has to come before the one for std::exception, which would also match
        // UsageError and drop the usage text.
        std::fprintf(stderr, "%s: %s\n\n%s", qPrintable(command), error.what(), Usage);
        return 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(command), error.what());
        return 1;
    }
}

}
