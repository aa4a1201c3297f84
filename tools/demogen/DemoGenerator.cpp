/*
 * Builds a demonstration database for the rounds schema: fixed installations, a group, users,
 * warning states, checkpoints and rounds, then the requested number of checkpoint reads, some with
 * warnings, remarks and JPEG photos. fill writes it all in one transaction, inserting parent rows
 * first and keeping the ids the database returns in arrays that later inserts bind as foreign
 * keys. patrolCandidates simulates whole patrols over the period, and fill thins them to the
 * requested count by selection sampling; makePhotoPool paints the photos. Every random draw comes
 * from a generator seeded from Options::seed, so the choices repeat for the same seed. generate
 * creates the schema first, and createSqliteFile builds a new SQLite file beside the target and
 * renames it into place only after the build finishes.
 */
#include "DemoGenerator.h"

#include "common/AppError.h"
#include "dates/DateTimeUtil.h"
#include "db/schema/Schema.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <vector>

namespace demo {

namespace {

// ---------------------------------------------------------------- fixed data

struct InstallationDef
{
    // Written as IdRegInst, and fill also finds an installation's checkpoint ids at
    // def.installation - 1, so entries must keep ids 1 to 4 in this order.
    int id;
    const char16_t* name;
    bool inGroup;
    // All ten are inserted; fill stores the tenth with Activo 0, and no round in kRounds uses
    // index 9.
    std::array<const char16_t*, 10> checkpoints; // the last one is out of use
};

// Positions here also index kActiveWarnings, kWarningMail and fill's per-installation arrays, so
// those lists must follow the same order.
const std::array<InstallationDef, kInstallationCount> kInstallations{{
    {1,
     u"Hospital de Santo António - Porto",
     true,
     {u"Portaria Principal", u"Urgência - Entrada", u"Parque P1", u"Cozinha - Porta Traseira",
      u"Farmácia", u"Arquivo Clínico", u"Central Térmica", u"Heliporto",
      u"Saída de Emergência Norte", u"Portaria Antiga"}},
    {2,
     u"Estação de Campanhã - Porto",
     true,
     {u"Bilheteira", u"Cais 1", u"Cais 2", u"Cais 3", u"Passagem Subterrânea", u"Parque de Táxis",
      u"Posto de Socorros", u"Sala de Espera", u"Acesso Metro", u"Armazém de Bagagens"}},
    {3,
     u"Centro Comercial Via Catarina",
     true,
     {u"Entrada Principal", u"Praça da Alimentação", u"Piso -1 Parque", u"Piso -2 Parque",
      u"Cais de Cargas", u"Cinema - Saída", u"Escadas Rolantes Piso 2", u"Casa das Máquinas",
      u"Terraço", u"Loja 12 (encerrada)"}},
    {4,
     u"Armazém Logístico da Maia",
     false,
     {u"Portão Norte", u"Portão Sul", u"Doca 1", u"Doca 4", u"Escritórios", u"Câmara Frigorífica",
      u"Vedação Nascente", u"Vedação Poente", u"Posto de Combustível", u"Contentor 7"}},
}};

struct RoundDef
{
    // The installation's id, not its position; fill subtracts one before indexing.
    int installation;
    const char16_t* name;
    int tempo;                    // minutes
    // Each index must be below 10; position p in this list becomes IdPos p + 1 and
    // Candidate::position p.
    std::vector<int> checkpoints; // indexes into the installation's list, walking order
};

// The checkpoint counts sum to 41, the perRunTotal fill divides by when planning runs;
// kShowcaseRound and kNotWalkedRound refer to positions in this array.
const std::array<RoundDef, 6> kRounds{{
    {1, u"Ronda Exterior", 40, {0, 2, 7, 8, 1, 3}},
    {1, u"Ronda Interior", 30, {4, 5, 6, 1, 0}},
    {2, u"Ronda Cais", 35, {0, 1, 2, 3, 4, 8}},
    {2, u"Ronda Noturna", 50, {0, 7, 6, 5, 1, 3, 4, 8}},
    {3, u"Ronda Geral", 60, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    {4, u"Ronda Perimetral", 45, {0, 6, 2, 3, 1, 7, 8}},
}};

struct WarningDef
{
    const char16_t* text;
    // Only a state in use can mail: fill ignores this flag for the retired state.
    bool mail;
    // fill picks one at random for each read that reports this warning.
    std::array<const char16_t*, 3> remarks;
};

// The states in use, first in each installation's list; the rest are the
// "Reserva" placeholders the configuration window would have created.
const std::array<WarningDef, 8> kWarnings{{
    {u"Porta aberta",
     true,
     {u"Porta encontrada aberta, foi fechada", u"Porta de serviço aberta sem autorização",
      u"Fechadura forçada, porta não fecha"}},
    {u"Luz avariada",
     false,
     {u"Lâmpada fundida no corredor", u"Iluminação exterior desligada", u"Holofote intermitente"}},
    {u"Janela partida",
     true,
     {u"Vidro partido no rés-do-chão", u"Janela com vidro rachado", u"Estilhaços no chão"}},
    {u"Intruso detetado",
     true,
     {u"Pessoa sem identificação, PSP chamada", u"Vedação saltada, intruso fugiu",
      u"Indivíduo abordado e acompanhado à saída"}},
    {u"Fuga de água",
     false,
     {u"Água no pavimento junto ao quadro", u"Torneira a pingar", u"Infiltração no teto"}},
    {u"Extintor em falta",
     true,
     {u"Extintor retirado do suporte", u"Extintor com selo violado", u"Extintor fora do prazo"}},
    {u"Viatura suspeita",
     false,
     {u"Viatura estacionada há mais de 24 h", u"Carrinha sem matrícula visível",
      u"Viatura com motor ligado e ninguém"}},
    {u"Alarme disparado",
     true,
     {u"Alarme de intrusão, falso alarme", u"Sirene disparou sem causa aparente",
      u"Alarme reposto pela central"}},
}};

// How many of kWarnings each installation uses (one more stays as a text but
// switched off, as a state that was once in use).
const std::array<int, kInstallationCount> kActiveWarnings{8, 6, 5, 7};

// Bound as EmailDeAviso for each mailing state of the installation at the same position.
const std::array<const char16_t*, kInstallationCount> kWarningMail{
    u"seguranca.hsa@exemplo.pt", u"seguranca.campanha@exemplo.pt; cp.operacoes@exemplo.pt",
    u"seguranca@viacatarina.exemplo.pt", u"armazem.maia@exemplo.pt"};

struct Membership
{
    bool group; // UtilizGrp (group kGroupId) or UtilizInst
    // Ignored for group memberships, which always bind kGroupId.
    int installation;
    // Bound unchanged into the Estado column of UtilizGrp or UtilizInst.
    int estado;
};

struct UserDef
{
    const char16_t* name;
    const char16_t* password;
    const char16_t* email;
    std::vector<Membership> memberships;
};

// The first entry takes its name and password from kAdminUser and kAdminPassword; the last has an
// empty e-mail and no group membership.
const std::array<UserDef, 5> kUsers{{
    {kAdminUser,
     kAdminPassword,
     u"admin@exemplo.pt",
     {{true, 0, 2}, {false, 1, 2}, {false, 2, 2}, {false, 3, 2}, {false, 4, 2}}},
    {u"Joana Ferreira",
     u"joana",
     u"joana.ferreira@exemplo.pt",
     {{true, 0, 1}, {false, 1, 1}, {false, 2, 1}}},
    // Out of service in the group, in service only in the outside installation.
    {u"Rui Costa", u"rui", u"rui.costa@exemplo.pt", {{true, 0, 0}, {false, 4, 1}}},
    {u"Marta Sousa", u"marta", u"marta.sousa@exemplo.pt", {{true, 0, 2}, {false, 3, 2}}},
    {u"Vigilante Noturno", u"1234", u"", {{false, 1, 1}, {false, 4, 0}}},
}};

// ------------------------------------------------------------------ helpers

QString s(const char16_t* text)
{
    // Reads the literal up to its terminating zero, so accented text needs no encoding step.
    return QString::fromUtf16(text);
}

// Returns the query already prepared so callers can bind and execute it many times; a failure
// throws with the SQL and the driver's message.
QSqlQuery prepared(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw AppError(
            QStringLiteral("Erro ao preparar \"%1\": %2").arg(sql, q.lastError().text()));
    return q;
}

// The message carries the last query text, so a failing insert can be traced to its statement.
void execOrThrow(QSqlQuery& q)
{
    if (!q.exec())
        throw AppError(QStringLiteral("Erro ao gravar dados de demonstração: %1\n%2")
                           .arg(q.lastError().text(), q.lastQuery()));
}

// An id that does not convert to int throws rather than letting 0 be bound as a foreign key.
int insertedId(QSqlQuery& q)
{
    bool ok = false;
    const int id = q.lastInsertId().toInt(&ok);
    if (!ok)
        throw AppError(QStringLiteral("A base de dados não devolveu o identificador inserido."));
    return id;
}

// Text, the same on every server: SQLite compares it as text, PostgreSQL reads
// it as a timestamp literal.
QVariant dateValue(const QDateTime& value)
{
    return dbDateTimeText(value);
}

// ------------------------------------------------------------------- photos

// Paints a scene and encodes it so that its size lands between minBytes and
// maxBytes: the viewer and the mail must cope with small and large photos.
QByteArray makePhoto(QRandomGenerator& rng, int index, qint64 targetBytes)
{
    // Text drawing needs fonts, which QPainter has only under a QGuiApplication; in a plain core
    // application the camera label is left out and the rest still paints.
    const bool canDrawText = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    static constexpr std::array<QSize, 5> sizes{QSize(240, 180), QSize(320, 240), QSize(480, 360),
                                                QSize(640, 480), QSize(800, 600)};
    // One size step per 13000 bytes of target: 5000 gives 240x180, 30000 gives 480x360, 60000 or
    // more gives 800x600.
    const int sizeIndex = std::clamp(int(targetBytes / 13000), 0, int(sizes.size()) - 1);
    QImage image(sizes[size_t(sizeIndex)], QImage::Format_RGB32);
    {
        // Scoped to the block so the painter has ended before the image is encoded.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const int w = image.width();
        const int h = image.height();
        QLinearGradient sky(0, 0, 0, h);
        // Each bounded call advances rng, so the whole pool depends on the exact order of draws in
        // this function.
        sky.setColorAt(0, QColor::fromHsv(200 + rng.bounded(30), 120, 230));
        sky.setColorAt(1, QColor::fromHsv(30 + rng.bounded(30), 40, 120));
        p.fillRect(image.rect(), sky);
        // Walls, doors and windows.
        for (int i = 0; i < 6 + rng.bounded(8); ++i) {
            // Rectangles start in the lower two thirds and may run past the right or bottom edge;
            // the painter clips them.
            const QRect r(rng.bounded(w), h / 3 + rng.bounded(h / 2), 30 + rng.bounded(w / 3),
                          40 + rng.bounded(h / 2));
            p.fillRect(
                r, QColor::fromHsv(rng.bounded(360), 30 + rng.bounded(120), 60 + rng.bounded(150)));
            p.setPen(QPen(QColor(20, 20, 20), 2));
            // Inner outline a quarter of the width in from each side and a fifth down from the
            // top, open at the bottom, like a door or window frame.
            p.drawRect(r.adjusted(r.width() / 4, r.height() / 5, -r.width() / 4, 0));
        }
        // Grain, as from a small camera at night; it also gives the encoder work.
        const int grain = int(targetBytes / 8);
        // One grey pixel per 8 bytes of target: 20000 bytes gives 2500 pixels.
        for (int i = 0; i < grain; ++i) {
            const int g = rng.bounded(256);
            image.setPixel(rng.bounded(w), rng.bounded(h), qRgb(g, g, g));
        }
        if (canDrawText) {
            p.setPen(Qt::yellow);
            QFont font = p.font();
            font.setPixelSize(std::max(12, h / 16));
            p.setFont(font);
            // The label counts from 1 with two digits: index 0 draws CAM 01.
            p.drawText(QRect(8, 6, w - 16, h / 6), Qt::AlignLeft | Qt::AlignTop,
                       QStringLiteral("CAM %1").arg(index + 1, 2, 10, QChar(u'0')));
        }
    }
    // The largest quality that stays within the target.
    QByteArray best;
    // Binary search over JPEG quality 5 to 95, taking size to grow with quality: if 50 fits and 73
    // does not, the search goes on between 51 and 72.
    int lo = 5;
    int hi = 95;
    while (lo <= hi) {
        const int quality = (lo + hi) / 2;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", quality))
            throw AppError(
                QStringLiteral("Não foi possível codificar a fotografia de demonstração."));
        // Each fitting result replaces best, so the highest fitting quality wins; if even quality
        // 5 is too large, best stays empty.
        if (bytes.size() <= targetBytes) {
            best = bytes;
            lo = quality + 1;
        } else {
            hi = quality - 1;
        }
    }
    // May be empty or well below the target; makePhotoPool checks the size.
    return best;
}

std::vector<QByteArray> makePhotoPool(quint32 seed)
{
    constexpr int kPool = 40;
    constexpr qint64 kMin = 5 * 1024;
    constexpr qint64 kMax = 60 * 1024;
    // Differs from fill's generator seeded with seed, so photo drawing does not repeat fill's
    // draws.
    QRandomGenerator rng(seed ^ 0x9e3779b9u);
    std::vector<QByteArray> pool;
    for (int i = 0; i < kPool; ++i) {
        // More small photos than large ones, as a phone camera on low quality gives.
        const double x = double(i) / double(kPool - 1);
        // Targets grow with the square of i: i = 0 gives 5632 bytes, the middle about 19500, i =
        // 39 gives 60928, 512 below kMax.
        const qint64 target = kMin + 512 + qint64(double(kMax - kMin - 1024) * x * x);
        QByteArray photo = makePhoto(rng, i, target);
        // An empty result, where no quality fitted, also counts as too small here.
        if (photo.size() < kMin) // a plain scene: try the next larger size
            photo = makePhoto(rng, i, std::min(kMax - 512, target * 2));
        // Photos still outside the range are dropped, so the pool may hold fewer than kPool.
        if (photo.size() >= kMin && photo.size() <= kMax)
            pool.push_back(std::move(photo));
    }
    if (pool.empty())
        throw AppError(QStringLiteral("Não foi possível criar as fotografias de demonstração."));
    return pool;
}

// -------------------------------------------------------------------- reads

struct Candidate
{
    qint64 msecs; // since the epoch, local time
    // Positions in kRounds and in the round's checkpoint list; both fit in a byte.
    quint8 round;
    quint8 position;
    bool kept; // never left out: first checkpoints, the passes of the showcase day
};

struct ReadRow
{
    qint64 msecs;
    int installation;
    int checkpoint;
    int round;
    // 0 for a plain read, otherwise the id of one of the installation's active warning states.
    int code;
    int photo; // index into the pool, -1 for none
    QString remark;
    // 0 or 1, bound unchanged.
    int email;
};

// The day before the last one shows every kind of pass of the round digest:
// "Ronda Geral" walked completely through the day except for one pass read as
// a burst, one with a checkpoint missed and one slow pass followed by a long
// stretch without any, and "Ronda Interior" not walked at all.
constexpr size_t kShowcaseRound = 4;  // Ronda Geral
constexpr size_t kNotWalkedRound = 1; // Ronda Interior
// Below six runs the special passes would overlap: with five, lateRun and incompleteRun are both
// 2.
constexpr int kShowcaseMinRuns = 6;

// Patrols of every round over the period: each run starts at a set time of
// the day (a few minutes late at most) and walks its checkpoints a few
// minutes apart. runsPerDay is per round.
std::vector<Candidate> patrolCandidates(QRandomGenerator& rng, const QDateTime& start,
                                        const QDateTime& end, int days,
                                        const std::array<int, kRounds.size()>& runsPerDay)
{
    std::vector<Candidate> out;
    const qint64 endMs = end.toMSecsSinceEpoch();
    // With one day there is no day before the last; the invalid date matches no midnight, so no
    // showcase happens.
    const QDate showcase = days >= 2 ? end.date().addDays(-1) : QDate();
    for (int day = 0; day < days; ++day) {
        // start is a local midnight, so adding whole days keeps each day's base at midnight.
        const QDateTime midnight = start.addDays(day);
        const bool showcaseDay = midnight.date() == showcase;
        for (size_t r = 0; r < kRounds.size(); ++r) {
            if (showcaseDay && r == kNotWalkedRound)
                continue;
            const int runs = runsPerDay[r];
            // The special passes need enough runs; otherwise the showcase day differs from others
            // only by the round that is not walked.
            const bool shown = showcaseDay && r == kShowcaseRound && runs >= kShowcaseMinRuns;
            // With runs = 6: burst 1, incomplete 2, late 3 and skipped 4, all distinct.
            const int burstRun = 1, incompleteRun = 2, lateRun = runs - 3, skippedRun = runs - 2;
            // Minutes between run starts: 4 runs gives 360.
            const double interval = 1440.0 / runs;
            for (int run = 0; run < runs; ++run) {
                if (shown && run == skippedRun)
                    continue;
                // Each round is shifted within the interval: with runs = 4, round 4 gets (68 % 60)
                // = 8 sixtieths of 360, 48 minutes, so its run 1 starts at 06:48 plus up to six
                // random minutes.
                const double slot = interval * run + double((r * 17) % 60) * interval / 60.0;
                qint64 t = midnight.addSecs(qint64(slot * 60)).toMSecsSinceEpoch() +
                           rng.bounded(6 * 60 * 1000);
                for (size_t pos = 0; pos < kRounds[r].checkpoints.size(); ++pos) {
                    if (pos > 0) {
                        // Drawn even when the burst or late pass replaces it, so every checkpoint
                        // takes the same draws from rng.
                        const qint64 step = 60 * 1000 + rng.bounded(3 * 60 * 1000);
                        // The burst pass reads checkpoints 1 and 2 three seconds apart; the late
                        // pass takes 9 minutes per step, 72 minutes over the 8 steps of Ronda
                        // Geral against its 60-minute tempo.
                        if (shown && run == burstRun && pos <= 2)
                            t += 3 * 1000;
                        else if (shown && run == lateRun)
                            t += 9 * 60 * 1000;
                        else
                            t += step;
                    }
                    // Times only grow within a run, so the run's remaining checkpoints are past
                    // the end too.
                    if (t > endMs)
                        break;
                    // The time has still advanced, so the pass shows a gap where checkpoint 4
                    // would be.
                    if (shown && run == incompleteRun && pos == 4)
                        continue;
                    // A run always begins with its first checkpoint, so that the
                    // next run never merges into one whose start was missed.
                    out.push_back({t, quint8(r), quint8(pos), shown || pos == 0});
                }
            }
        }
    }
    // Stable, so reads with equal times keep their generation order and the output stays the same
    // for one seed.
    std::stable_sort(out.begin(), out.end(),
                     [](const Candidate& a, const Candidate& b) { return a.msecs < b.msecs; });
    return out;
}

} // namespace

// Expects tables without the fixed installation and group ids it writes; any throw rolls the whole
// transaction back.
Summary fill(QSqlDatabase& db, const Options& options, const Progress& progress)
{
    // reads = 0 is allowed: everything but the reads is still written.
    if (options.reads < 0 || options.days < 1)
        throw AppError(QStringLiteral("Parâmetros de demonstração inválidos."));
    // Drives entry dates, read selection, warnings and remarks; candidates and photo indexes use
    // generators seeded with seed + 1 and seed + 2, so their draws do not shift these.
    QRandomGenerator rng(options.seed);
    Summary sum;

    const QDateTime end = options.end.isValid() ? options.end : QDateTime::currentDateTime();
    // Midnight at the start of the first day: days = 3 with end on day D at 14:00 gives day D - 2
    // at 00:00.
    const QDateTime start(end.date().addDays(-(options.days - 1)), QTime(0, 0));

    if (!db.transaction())
        throw AppError(QStringLiteral("Não foi possível iniciar a transação: ") +
                       db.lastError().text());
    // Rolls back on any throw below; dismissed only after commit succeeds.
    auto rollback = qScopeGuard([&db] { db.rollback(); });

    // Installations and the group.
    {
        QSqlQuery inst = prepared(
            db, QStringLiteral("INSERT INTO Instalacao (IdRegInst, NomeInstalacao) VALUES (?, ?)"));
        QSqlQuery grpInst =
            prepared(db, QStringLiteral("INSERT INTO GrpInst (ApGrp, ApInst) VALUES (?, ?)"));
        QSqlQuery grp =
            prepared(db, QStringLiteral("INSERT INTO Grupo (IdRegGrp, NomeGrupo) VALUES (?, ?)"));
        // The group row comes first, before any GrpInst row refers to it.
        grp.addBindValue(kGroupId);
        grp.addBindValue(QStringLiteral("Grupo Porto Centro"));
        execOrThrow(grp);
        for (const InstallationDef& i : kInstallations) {
            inst.addBindValue(i.id);
            inst.addBindValue(s(i.name));
            execOrThrow(inst);
            ++sum.installations;
            if (i.inGroup) {
                grpInst.addBindValue(kGroupId);
                grpInst.addBindValue(i.id);
                execOrThrow(grpInst);
            }
        }
    }

    // Users and their profiles.
    {
        QSqlQuery user =
            prepared(db, QStringLiteral("INSERT INTO Utilizadores (NomeUtilizador, DataEntrada, "
                                        "Password, EMail) VALUES (?, ?, ?, ?)"));
        QSqlQuery ug = prepared(
            db, QStringLiteral("INSERT INTO UtilizGrp (ApUtiliz, ApGrp, Estado) VALUES (?, ?, ?)"));
        QSqlQuery ui = prepared(
            db,
            QStringLiteral("INSERT INTO UtilizInst (ApUtiliz, ApInst, Estado) VALUES (?, ?, ?)"));
        for (const UserDef& u : kUsers) {
            user.addBindValue(s(u.name));
            // A random time during the day three days before start.
            user.addBindValue(dateValue(start.addDays(-3).addSecs(rng.bounded(86400))));
            user.addBindValue(s(u.password));
            user.addBindValue(s(u.email));
            execOrThrow(user);
            // Taken right after this user's insert, before the membership inserts run.
            const int id = insertedId(user);
            ++sum.users;
            for (const Membership& m : u.memberships) {
                QSqlQuery& q = m.group ? ug : ui;
                q.addBindValue(id);
                q.addBindValue(m.group ? kGroupId : m.installation);
                q.addBindValue(m.estado);
                execOrThrow(q);
                ++sum.memberships;
            }
        }
    }

    // Warning states: per installation, the ids of the states in use and whether they mail.
    std::array<std::vector<int>, kInstallationCount> activeStates;
    std::array<std::vector<int>, kInstallationCount> activeKinds;
    std::array<std::vector<bool>, kInstallationCount> stateMails;
    {
        QSqlQuery st =
            prepared(db, QStringLiteral("INSERT INTO RondasEstado (ApIdInstalacao, Activo, Avisos, "
                                        "EnvioEMail, EmailDeAviso) VALUES (?, ?, ?, ?, ?)"));
        for (size_t i = 0; i < kInstallations.size(); ++i) {
            for (int n = 0; n < kStatesPerInstallation; ++n) {
                const bool used = n < kActiveWarnings[i];
                // With 6 in use, states 0 to 5 are active, state 6 keeps its text switched off,
                // and the rest are Reserva; with all 8 in use none is retired.
                const bool retired = n == kActiveWarnings[i] && n < int(kWarnings.size());
                const WarningDef* w = used || retired ? &kWarnings[size_t(n)] : nullptr;
                // Short-circuits, so w is read only when used, where it is never null.
                const bool mail = used && w->mail;
                st.addBindValue(kInstallations[i].id);
                st.addBindValue(used ? 1 : 0);
                st.addBindValue(w ? s(w->text) : QStringLiteral("Reserva"));
                st.addBindValue(mail ? 1 : 0);
                st.addBindValue(mail ? s(kWarningMail[i]) : QStringLiteral(""));
                execOrThrow(st);
                ++sum.warningStates;
                // The three arrays stay parallel: entry k of each describes the same state.
                if (used) {
                    activeStates[i].push_back(insertedId(st));
                    activeKinds[i].push_back(n);
                    stateMails[i].push_back(mail);
                }
            }
        }
    }

    // Checkpoints, rounds and their ordered lists.
    std::array<std::array<int, 10>, kInstallationCount> checkpointIds{};
    std::array<int, kRounds.size()> roundIds{};
    {
        QSqlQuery cp = prepared(
            db,
            QStringLiteral(
                "INSERT INTO RondasPonto (ApIdInstalacao, Activo, DescLocal) VALUES (?, ?, ?)"));
        for (size_t i = 0; i < kInstallations.size(); ++i) {
            for (size_t n = 0; n < kInstallations[i].checkpoints.size(); ++n) {
                cp.addBindValue(kInstallations[i].id);
                // Every checkpoint but the last of each installation is active.
                cp.addBindValue(n + 1 < kInstallations[i].checkpoints.size() ? 1 : 0);
                cp.addBindValue(s(kInstallations[i].checkpoints[n]));
                execOrThrow(cp);
                checkpointIds[i][n] = insertedId(cp);
                ++sum.checkpoints;
            }
        }
        QSqlQuery rn = prepared(
            db, QStringLiteral(
                    "INSERT INTO RondaNome (ApIdInstalacao, Tempo, NomeId) VALUES (?, ?, ?)"));
        QSqlQuery pv = prepared(
            db, QStringLiteral("INSERT INTO RondaPntValid (ApIdInstalacao, IdPos, ApNomeId, "
                               "ApPntRonda) VALUES (?, ?, ?, ?)"));
        for (size_t r = 0; r < kRounds.size(); ++r) {
            const RoundDef& def = kRounds[r];
            rn.addBindValue(def.installation);
            rn.addBindValue(def.tempo);
            rn.addBindValue(s(def.name));
            execOrThrow(rn);
            roundIds[r] = insertedId(rn);
            ++sum.rounds;
            for (size_t pos = 0; pos < def.checkpoints.size(); ++pos) {
                pv.addBindValue(def.installation);
                // IdPos counts from 1 in walking order.
                pv.addBindValue(int(pos + 1));
                pv.addBindValue(roundIds[r]);
                // Turns the round's checkpoint index into the database id stored above.
                pv.addBindValue(
                    checkpointIds[size_t(def.installation - 1)][size_t(def.checkpoints[pos])]);
                execOrThrow(pv);
                ++sum.roundEntries;
            }
        }
    }

    // Candidate reads: whole patrols, a little more than asked for; the
    // surplus, picked at random, becomes the checkpoints that were missed.
    std::vector<Candidate> candidates;
    if (options.reads > 0) {
        // Sum of checkpoints over all rounds: 41 for the rounds above.
        qint64 perRunTotal = 0;
        for (const RoundDef& r : kRounds)
            perRunTotal += qint64(r.checkpoints.size());
        double factor = 1.08;
        for (;;) {
            // Runs per round per day: reads = 10000 and days = 30 give 10000 * 1.08 / 41 / 30 =
            // 8.78, rounded up to 9.
            const double runs =
                double(options.reads) * factor / double(perRunTotal) / double(options.days);
            std::array<int, kRounds.size()> runsPerDay{};
            // Adding 0.999 rounds up; 1440 runs a day means one a minute, the cap that ends the
            // loop.
            runsPerDay.fill(std::clamp(int(runs + 0.999), 1, 1440));
            // Reseeded each attempt, so each attempt is reproducible and rng is not consumed.
            QRandomGenerator candidateRng(options.seed + 1);
            candidates = patrolCandidates(candidateRng, start, end, options.days, runsPerDay);
            if (qint64(candidates.size()) >= options.reads || runsPerDay[0] >= 1440)
                break;
            factor *= 1.25; // the last day ends at `end`; plan more runs
        }
        // Even at the cap the period held too few reads.
        if (qint64(candidates.size()) < options.reads)
            throw AppError(
                QStringLiteral("Período demasiado curto para %1 leituras.").arg(options.reads));
    }

    // options.reads is not negative here, so the size cast is valid.
    std::vector<ReadRow> reads;
    reads.reserve(size_t(options.reads));
    {
        // Reads marked kept are all kept when they fit in the reads asked for.
        const qint64 showcase = std::count_if(candidates.cbegin(), candidates.cend(),
                                              [](const Candidate& c) { return c.kept; });
        // When kept reads outnumber the request, none is forced and all candidates are sampled
        // alike.
        const bool keepShowcase = showcase <= options.reads;
        qint64 needed = options.reads - (keepShowcase ? showcase : 0);
        qint64 left = qint64(candidates.size()) - (keepShowcase ? showcase : 0);
        for (const Candidate& c : candidates) {
            if (!(keepShowcase && c.kept)) {
                // Selection sampling: exactly `reads` survive, spread evenly.
                const bool keep = qint64(rng.bounded(quint64(left))) < needed;
                --left;
                if (!keep)
                    continue;
                --needed;
            }
            const RoundDef& def = kRounds[c.round];
            const size_t inst = size_t(def.installation - 1);
            // Starts as a plain read: no warning, no photo, no remark, no mail.
            ReadRow row{c.msecs,
                        def.installation,
                        checkpointIds[inst][size_t(def.checkpoints[c.position])],
                        roundIds[c.round],
                        0,
                        -1,
                        QString(),
                        0};
            // Drawn before the warning chance on every read; reordering these draws changes all
            // data for a seed.
            const bool wantsPhoto = rng.bounded(100) < 2;
            // About one read in ten reports a warning, using one of its installation's active
            // states.
            if (rng.bounded(100) < 10 && !activeStates[inst].empty()) {
                const size_t k = size_t(rng.bounded(quint32(activeStates[inst].size())));
                row.code = activeStates[inst][k];
                const WarningDef& w = kWarnings[size_t(activeKinds[inst][k])];
                row.remark = s(w.remarks[size_t(rng.bounded(3))]);
                // About seven in ten reads of a mailing state are marked as mailed.
                row.email = stateMails[inst][k] && rng.bounded(10) < 7 ? 1 : 0;
                // 0 here only asks for a photo; the pool index is assigned once the pool exists.
                row.photo = 0;
            } else if (rng.bounded(100) == 0) {
                // About one in a hundred plain reads gets this remark.
                row.remark = QStringLiteral("Sem novidade");
            }
            if (wantsPhoto)
                row.photo = 0;
            reads.push_back(std::move(row));
        }
    }

    // Photos: the newest reads keep theirs when there are more than allowed.
    std::vector<QByteArray> pool;
    {
        int kept = 0;
        // Reads are in time order, so walking backwards keeps photos on the newest up to
        // maxPhotos.
        for (auto it = reads.rbegin(); it != reads.rend(); ++it) {
            if (it->photo < 0)
                continue;
            if (kept >= options.maxPhotos)
                it->photo = -1;
            else
                ++kept;
        }
        // The pool is painted only when some read keeps a photo.
        if (kept > 0) {
            pool = makePhotoPool(options.seed);
            QRandomGenerator photoRng(options.seed + 2);
            for (ReadRow& r : reads)
                if (r.photo >= 0)
                    r.photo = int(photoRng.bounded(quint32(pool.size())));
        }
    }

    // Reads in time order, many rows per statement: one round trip per batch.
    {
        // 50 rows of 9 placeholders, 450 per statement.
        constexpr int kBatch = 50;
        const QString columns =
            QStringLiteral("INSERT INTO RondasHistorial (ApIdInstalacao, TipoRonda, "
                           "IdRondaPonto, ApRondaNome, DataPontoLido, CodigoErro, FotoCtrl, "
                           "Obs, Email) VALUES ");
        const QString rowMarks = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        auto statementFor = [&](int rows) {
            QStringList marks;
            for (int i = 0; i < rows; ++i)
                marks << rowMarks;
            return prepared(db, columns + marks.join(QStringLiteral(", ")));
        };
        // Prepared once and reused for every full batch.
        QSqlQuery full = statementFor(kBatch);
        // Typed nulls, so the driver binds a null of the column's kind.
        const QVariant noPhoto(QMetaType::fromType<QByteArray>());
        const QVariant noText(QMetaType::fromType<QString>());
        const qint64 total = qint64(reads.size());
        for (qint64 first = 0; first < total; first += kBatch) {
            // 1234 reads give 24 full batches and a last batch of 34 rows.
            const int rows = int(std::min<qint64>(kBatch, total - first));
            // Only the last batch can be partial and needs its own statement.
            QSqlQuery partial = rows == kBatch ? QSqlQuery() : statementFor(rows);
            QSqlQuery& q = rows == kBatch ? full : partial;
            int index = 0;
            for (int i = 0; i < rows; ++i) {
                const ReadRow& r = reads[size_t(first + i)];
                q.bindValue(index++, r.installation);
                // TipoRonda is 1 for every generated read.
                q.bindValue(index++, 1);
                q.bindValue(index++, r.checkpoint);
                q.bindValue(index++, r.round);
                q.bindValue(index++, dateValue(QDateTime::fromMSecsSinceEpoch(r.msecs)));
                q.bindValue(index++, r.code);
                q.bindValue(index++, r.photo >= 0 ? QVariant(pool[size_t(r.photo)]) : noPhoto);
                q.bindValue(index++, r.remark.isEmpty() ? noText : QVariant(r.remark));
                q.bindValue(index++, r.email);
                // Counted only in the batch loop, so the summary matches the rows written.
                if (r.code != 0)
                    ++sum.problemReads;
                if (r.photo >= 0) {
                    ++sum.photos;
                    sum.photoBytes += pool[size_t(r.photo)].size();
                }
            }
            execOrThrow(q);
            if (progress)
                progress(first + rows, total);
        }
        sum.reads = int(total);
        if (!reads.empty()) {
            // Reads are in time order, so the first and last rows give the period covered.
            sum.firstRead = QDateTime::fromMSecsSinceEpoch(reads.front().msecs);
            sum.lastRead = QDateTime::fromMSecsSinceEpoch(reads.back().msecs);
        }
    }

    if (!db.commit())
        throw AppError(QStringLiteral("Não foi possível gravar os dados de demonstração: ") +
                       db.lastError().text());
    // The guard must not roll back once the commit went through.
    rollback.dismiss();
    return sum;
}

Summary generate(QSqlDatabase& db, const Options& options, const Progress& progress)
{
    // Creates the tables that fill writes into.
    Schema::create(db);
    return fill(db, options, progress);
}

Summary createSqliteFile(const QString& path, const Options& options, const Progress& progress)
{
    const QFileInfo target(path);
    // The build happens in the target's folder, so the folder must exist first.
    if (!QDir().mkpath(target.absolutePath()))
        throw AppError(QStringLiteral("Não foi possível criar a pasta ") + target.absolutePath());
    // Same folder as the target, so the final rename stays on one file system; the leading dot
    // hides the file while it builds.
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                             QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        throw AppError(QStringLiteral("Não foi possível criar um ficheiro em %1: %2")
                           .arg(target.absolutePath(), temporary.errorString()));
    temporary.close(); // SQLite takes the empty file as a new database
    const QString building = temporary.fileName();

    Summary sum;
    // The temporary file name makes the connection name unique to this build.
    const QString connection = QStringLiteral("demo-create-") + building;
    // Declared outside db's scope, so it runs after db is destroyed; removeDatabase needs no
    // handle to the connection left.
    const auto forget = qScopeGuard([&connection] { QSqlDatabase::removeDatabase(connection); });
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        // Closes the file before the rename below, on success and on a throw alike.
        const auto drop = qScopeGuard([&db] { db.close(); });
        db.setDatabaseName(building);
        if (!db.open())
            throw AppError(QStringLiteral("Não foi possível abrir %1: %2")
                               .arg(building, db.lastError().text()));
        // Nothing is kept unless the whole build finishes: no need to be safe on disk.
        QSqlQuery pragma(db);
        // Journal in memory and no syncing: the file is only renamed into place when the build
        // completes.
        pragma.exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
        pragma.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        pragma.finish();
        sum = generate(db, options, progress);
    }
    // QFile::rename never replaces: a database another process made meanwhile wins.
    if (!QFile::rename(building, path) && !QFileInfo::exists(path))
        throw AppError(QStringLiteral("Não foi possível criar %1 (%2)").arg(path, building));
    // When the rename fails because path already exists, the summary describes the dropped build,
    // whose file temporary removes when it goes out of scope.
    return sum;
}

} // namespace demo
