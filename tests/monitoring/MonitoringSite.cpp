/*
 * Seeds a test database with two installations and fills the monitoring tables through one insert
 * helper per table: warning states, checkpoints, rounds, round entries and reads. Each helper
 * returns what TestDatabase::insert returns for its row. open() then hands the database to a
 * SessionFixture, signs in on installation kInst and opens the monitoring window. All rows a test
 * needs should be inserted before open(), because from then on the fixture owns the database. Two
 * free helpers encode a solid-colour picture as real JPEG or PNG bytes.
 */
#include "MonitoringSite.h"

#include "monitoring/TFGestaoRondas.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

MonitoringSite::MonitoringSite(const QString& backend) : m_owned(TestDatabase::create(backend))
{
    // The plain pointer is taken here because open() later passes m_owned to the session fixture
    // with std::move; db() and every inserter go through m_db.
    m_db = m_owned.get();
    // create() can give no database, for example a backend without a test server; then nothing is
    // seeded and ok() is false.
    if (m_db)
        ShellFixture::seedGroup(*m_db,
                                {QStringLiteral("Sede Norte"), QStringLiteral("Armazém Sul")});
}

MonitoringSite::~MonitoringSite() = default;

int MonitoringSite::state(const QString& text, const QString& mail, int inst, int id)
{
    // EnvioEMail is 1 exactly when an address is given, so state(text) builds a state that sends
    // no mail. Every state is created active.
    QVariantMap values{{QStringLiteral("ApIdInstalacao"), inst},
                       {QStringLiteral("Activo"), 1},
                       {QStringLiteral("Avisos"), text},
                       {QStringLiteral("EnvioEMail"), mail.isEmpty() ? 0 : 1},
                       {QStringLiteral("EmailDeAviso"), mail}};
    // With id 0 or below the key column is left to the database; a positive id forces it.
    if (id > 0)
        values.insert(QStringLiteral("IdRegRdEst"), id);
    return m_db->insert(QStringLiteral("RondasEstado"), values);
}

int MonitoringSite::point(const QString& description, int inst)
{
    return m_db->insert(QStringLiteral("RondasPonto"),
                        {{QStringLiteral("ApIdInstalacao"), inst},
                         {QStringLiteral("Activo"), 1},
                         {QStringLiteral("DescLocal"), description}});
}

int MonitoringSite::round(const QString& name, int inst)
{
    // Every round gets the same Tempo of 30.
    return m_db->insert(QStringLiteral("RondaNome"), {{QStringLiteral("ApIdInstalacao"), inst},
                                                      {QStringLiteral("Tempo"), 30},
                                                      {QStringLiteral("NomeId"), name}});
}

int MonitoringSite::entry(int round, int point, int position)
{
    // Unlike the other helpers, this one has no installation argument and always uses kInst.
    return m_db->insert(QStringLiteral("RondaPntValid"), {{QStringLiteral("ApIdInstalacao"), kInst},
                                                          {QStringLiteral("IdPos"), position},
                                                          {QStringLiteral("ApNomeId"), round},
                                                          {QStringLiteral("ApPntRonda"), point}});
}

int MonitoringSite::read(int point, int round, const QDateTime& when, int code,
                         const QByteArray& photo, const QString& obs, int email, int inst)
{
    QVariantMap values{{QStringLiteral("ApIdInstalacao"), inst},
                       {QStringLiteral("TipoRonda"), 0},
                       {QStringLiteral("IdRondaPonto"), point},
                       {QStringLiteral("ApRondaNome"), round},
                       {QStringLiteral("DataPontoLido"), when},
                       {QStringLiteral("CodigoErro"), code},
                       {QStringLiteral("Obs"), obs},
                       {QStringLiteral("Email"), email}};
    // A null array leaves FotoCtrl unset instead of storing an empty photo, so the default
    // argument makes a read without a photo.
    if (!photo.isNull())
        values.insert(QStringLiteral("FotoCtrl"), photo);
    return m_db->insert(QStringLiteral("RondasHistorial"), values);
}

TFGestaoRondas* MonitoringSite::open()
{
    // The fixture is built and signed in on the first call only; later calls reuse that session
    // and just create another window.
    if (!m_fixture) {
        m_fixture = std::make_unique<SessionFixture>(
            std::move(m_owned), SessionScope{SessionScope::Kind::Installation, kInst});
        m_fixture->signIn(1, true);
    }
    // No window when the session did not start; the caller checks for nullptr.
    if (!m_fixture->ok())
        return nullptr;
    return m_fixture->show(TFGestaoRondas::CriarForm(m_fixture->session()));
}

namespace {

// Encodes in memory; the result is a complete image file in the given format, or empty if saving
// fails.
QByteArray encoded(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x80, 0xc0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

QByteArray jpegBytes(int width, int height)
{
    return encoded(width, height, "JPEG");
}

QByteArray pngBytes(int width, int height)
{
    return encoded(width, height, "PNG");
}
