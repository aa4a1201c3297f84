/*
 * Reads the client's INI configuration into an AppConfig and writes the database name back into
 * such a file. parseIni turns a UTF-8 file into a hash of lower-cased "section/key" entries,
 * refusing malformed lines and unknown or repeated keys. load then reads that hash key by key,
 * starting from the chosen driver's built-in defaults and checking each value, so any problem
 * becomes an AppError naming the file and the key. fromCommandLine decides which file, if any,
 * goes through load. systemConfigOverride is the one piece of shared state: tests set it and
 * systemConfigFile reads it.
 */
#include "db/AppConfig.h"

#include "common/AppError.h"
#include "common/AtomicSave.h"
#include "common/BuildInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <limits>

namespace {

// The text after '=' (with surrounding quotes stripped) and the line number where it appeared.
struct IniValue
{
    QString value;
    int line = 0;
};

using IniData = QHash<QString, IniValue>; // "section/key" lower-cased

// When non-empty, this replaces the installed system file's path; it changes only through
// setSystemConfigFileForTest.
QString systemConfigOverride;

// The key is passed as the user wrote it, for example "[Database] Port", so the message points at
// the line to edit.
[[noreturn]] void configError(const QString& file, const QString& key, const QString& problem)
{
    if (key.isEmpty())
        throw AppError(QStringLiteral("Configuração %1: %2").arg(file, problem));
    throw AppError(QStringLiteral("Configuração %1, chave %2: %3").arg(file, key, problem));
}

// A key in any other section, or outside every section, is refused as unknown.
const QStringList& knownKeys()
{
    static const QStringList keys = {
        QStringLiteral("database/driver"),         QStringLiteral("database/nomeservidorbd"),
        QStringLiteral("database/port"),           QStringLiteral("database/nomedabasedados"),
        QStringLiteral("database/username"),       QStringLiteral("database/password"),
        QStringLiteral("database/connecttimeout"), QStringLiteral("scope/scopekind"),
        QStringLiteral("scope/scopeid"),           QStringLiteral("programs/openwith"),
        QStringLiteral("programs/mailcomposer"),
    };
    return keys;
}

IniData parseIni(const QString& path)
{
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists())
        configError(path, {}, QStringLiteral("o ficheiro não existe"));
    // A folder, FIFO or device: reading one would fail, block or never end.
    if (!info.isFile())
        configError(path, {}, QStringLiteral("não é um ficheiro"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        configError(path, {},
                    QStringLiteral("não é possível ler o ficheiro (%1)").arg(file.errorString()));
    QByteArray bytes = file.readAll();
    // Editors on some desktops start UTF-8 files with a byte-order mark.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    // fromUtf8 replaces invalid bytes with U+FFFD, so re-encoding gives different bytes exactly
    // when the file was not valid UTF-8.
    if (text.toUtf8() != bytes)
        configError(path, {}, QStringLiteral("o ficheiro não está em UTF-8"));
    IniData data;
    QString section;
    int lineNo = 0;
    for (QString line : text.split(u'\n')) {
        ++lineNo;
        // trimmed also drops a '\r' left by CRLF line ends.
        line = line.trimmed();
        // Comments take whole lines: a ';' or '#' after a value is part of it
        // (a password may hold one).
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // "[]" is refused; "[x]" is the shortest header accepted. Section names are
            // lower-cased, so "[DATABASE]" and "[Database]" are the same section.
            if (!line.endsWith(u']') || line.size() < 3)
                configError(path, {},
                            QStringLiteral("linha %1 mal formada: %2").arg(lineNo).arg(line));
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // -1 means no '=', and 0 means an empty name as in "=x"; both are malformed lines.
        if (eq <= 0)
            configError(path, {}, QStringLiteral("linha %1 mal formada: %2").arg(lineNo).arg(line));
        const QString name = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // Only one pair of enclosing quotes is removed: "\"a b\"" becomes a b, and a lone '"'
        // stays as it is.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // A key that comes before any header gets no prefix, and no known key lacks one, so such a
        // key is refused as unknown.
        const QString full = section.isEmpty() ? name.toLower() : section + u'/' + name.toLower();
        const QString shown =
            section.isEmpty() ? name : QStringLiteral("[%1] %2").arg(section, name);
        if (!knownKeys().contains(full))
            configError(path, shown, QStringLiteral("chave desconhecida (linha %1)").arg(lineNo));
        // Names are compared lower-cased, so "Port" and "port" in one section count as a repeat.
        if (data.contains(full))
            configError(path, shown, QStringLiteral("repetida na linha %1").arg(lineNo));
        data.insert(full, {value, lineNo});
    }
    return data;
}

// The text is parsed as 64 bits so that a value beyond int is reported as out of range rather than
// unreadable; since min and max fit in int, the final cast keeps the value. For example, "70000"
// for Port gives "70000 fora do intervalo 1 a 65535".
int parseInt(const QString& path, const QString& key, const QString& text, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        configError(path, key, QStringLiteral("'%1' não é um número inteiro").arg(text));
    if (v < min || v > max)
        configError(path, key,
                    QStringLiteral("%1 fora do intervalo %2 a %3").arg(text).arg(min).arg(max));
    return int(v);
}

} // namespace

AppConfig AppConfig::embeddedDefault()
{
    AppConfig config;
    config.connection = ConnectionSettings::builtInDefaults(DriverKind::Sqlite);
    config.scope = SessionScope{SessionScope::Kind::Group, 1};
    config.mailComposer = QStringLiteral("auto");
    return config;
}

AppConfig AppConfig::load(const QString& path)
{
    const IniData ini = parseIni(path);
    // An absent key yields an empty string, which is why openwith can be read without a has check.
    const auto get = [&](const char* key) { return ini.value(QString::fromLatin1(key)).value; };
    const auto has = [&](const char* key) { return ini.contains(QString::fromLatin1(key)); };

    AppConfig config;
    config.sourceFile = path;
    DriverKind driver = DriverKind::Sqlite;
    // The driver is decided first because builtInDefaults depends on it; the keys that follow
    // override those defaults.
    if (has("database/driver")) {
        const QString name = get("database/driver").toLower();
        if (name == u"sqlite")
            driver = DriverKind::Sqlite;
        else if (name == u"postgresql")
            driver = DriverKind::Postgresql;
        else if (name == u"sqlserver")
            driver = DriverKind::SqlServer;
        else
            configError(
                path, QStringLiteral("[Database] Driver"),
                QStringLiteral("controlador desconhecido '%1' (sqlite, postgresql ou sqlserver)")
                    .arg(get("database/driver")));
    }
    ConnectionSettings s = ConnectionSettings::builtInDefaults(driver);
    if (has("database/nomeservidorbd"))
        s.NomeServidorBD = get("database/nomeservidorbd");
    if (has("database/nomedabasedados")) {
        s.NomeDaBaseDados = get("database/nomedabasedados");
        if (s.NomeDaBaseDados.isEmpty())
            configError(path, QStringLiteral("[Database] NomeDaBaseDados"),
                        QStringLiteral("está vazia"));
        // A relative SQLite path is resolved against the configuration file's folder: "rondas.db"
        // in /etc/rondas/rondas.ini becomes /etc/rondas/rondas.db.
        if (driver == DriverKind::Sqlite && QFileInfo(s.NomeDaBaseDados).isRelative())
            s.NomeDaBaseDados = QFileInfo(path).absoluteDir().filePath(s.NomeDaBaseDados);
    }
    if (has("database/username"))
        s.userName = get("database/username");
    if (has("database/password"))
        s.password = get("database/password");
    if (has("database/port"))
        s.port = parseInt(path, QStringLiteral("[Database] Port"), get("database/port"), 1, 65535);
    if (has("database/connecttimeout"))
        s.connectTimeoutSeconds = parseInt(path, QStringLiteral("[Database] ConnectTimeout"),
                                           get("database/connecttimeout"), 1, 3600);
    config.connection = s;

    const bool hasKind = has("scope/scopekind");
    const bool hasId = has("scope/scopeid");
    // Both keys must be given or neither; when neither is given, config.scope stays empty.
    if (hasKind != hasId)
        configError(
            path, hasKind ? QStringLiteral("[Scope] ScopeId") : QStringLiteral("[Scope] ScopeKind"),
            QStringLiteral("falta: ScopeKind e ScopeId vão juntos"));
    if (hasKind) {
        SessionScope scope;
        const QString kind = get("scope/scopekind").toLower();
        // The English and the Portuguese spellings are both accepted.
        if (kind == u"installation" || kind == u"instalacao")
            scope.ScopeKind = SessionScope::Kind::Installation;
        else if (kind == u"group" || kind == u"grupo")
            scope.ScopeKind = SessionScope::Kind::Group;
        else
            configError(
                path, QStringLiteral("[Scope] ScopeKind"),
                QStringLiteral("'%1' não é installation nem group").arg(get("scope/scopekind")));
        scope.ScopeId = parseInt(path, QStringLiteral("[Scope] ScopeId"), get("scope/scopeid"), 1,
                                 std::numeric_limits<qint32>::max());
        config.scope = scope;
    }

    config.openProgram = get("programs/openwith");
    config.mailComposer = has("programs/mailcomposer") ? get("programs/mailcomposer").toLower()
                                                       : QStringLiteral("auto");
    // The value is lower-cased before this check, so "Thunderbird" passes and is stored as
    // "thunderbird".
    if (!QStringList{QStringLiteral("auto"), QStringLiteral("thunderbird"), QStringLiteral("eml")}
             .contains(config.mailComposer))
        configError(
            path, QStringLiteral("[Programs] MailComposer"),
            QStringLiteral("'%1' não é auto, thunderbird nem eml").arg(config.mailComposer));
    return config;
}

AppConfig AppConfig::fromCommandLine(const QStringList& arguments)
{
    // The first --config wins, and the argument after it is taken as the file even if it starts
    // with "--". "--config=" with nothing after it loads an empty path, which parseIni reports as
    // missing.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == u"--config") {
            if (i + 1 >= arguments.size())
                throw AppError(QStringLiteral("--config: falta o nome do ficheiro"));
            return load(arguments.at(i + 1));
        }
        if (a.startsWith(QStringLiteral("--config=")))
            return load(a.mid(9));
    }
    const QString env = qEnvironmentVariable("RONDAS_CONFIG");
    if (!env.isEmpty())
        return load(env);
    // The example installed there is all comments: it leaves the demo in use. A file that
    // exists but cannot be read stops the client like any other.
    const QString system = systemConfigFile();
    // The system file is parsed here only to see whether it sets any key; load parses it again. A
    // malformed system file throws here too.
    if (QFileInfo::exists(system) && !parseIni(system).isEmpty())
        return load(system);
    return embeddedDefault();
}

QString AppConfig::systemConfigFile()
{
    if (!systemConfigOverride.isEmpty())
        return systemConfigOverride;
    return QString::fromUtf16(kSystemConfigFile);
}

void AppConfig::setSystemConfigFileForTest(const QString& path)
{
    systemConfigOverride = path;
}

void AppConfig::storeDatabaseName(const QString& path, const QString& name)
{
    QFile in(path);
    QStringList lines;
    // A missing or unreadable file starts from no lines, so the saved file then holds only a
    // [Database] section.
    if (in.open(QIODevice::ReadOnly | QIODevice::Text))
        lines = QString::fromUtf8(in.readAll()).split(u'\n');
    in.close();
    QString section;
    bool written = false;
    qsizetype databaseEnd = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = lines.at(i).trimmed();
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            section = t.mid(1, t.size() - 2).trimmed().toLower();
            continue;
        }
        if (section == u"database") {
            // This points just past the last line of a [Database] section, comments and blanks
            // included, so a new key is placed at the end of the last such section. Every
            // NomeDaBaseDados line found in those sections is replaced.
            databaseEnd = i + 1;
            const qsizetype eq = t.indexOf(u'=');
            if (eq > 0 && t.left(eq).trimmed().toLower() == u"nomedabasedados") {
                lines[i] = QStringLiteral("NomeDaBaseDados=") + name;
                written = true;
            }
        }
    }
    if (!written) {
        if (databaseEnd < 0) {
            // The empty element left by the file's final newline is dropped so that the new header
            // follows the last real line.
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            lines << QStringLiteral("[Database]");
            databaseEnd = lines.size();
        }
        lines.insert(databaseEnd, QStringLiteral("NomeDaBaseDados=") + name);
    }
    // The configuration file is replaced whole or not at all, like every file the client writes.
    QByteArray text = lines.join(u'\n').toUtf8();
    // When the last line is empty, the join already ends with '\n', so the text always ends with
    // exactly one newline.
    if (!lines.last().isEmpty())
        text += '\n';
    AtomicSaveFile::save(path, text);
}
