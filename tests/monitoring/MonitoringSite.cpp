#include "MonitoringSite.h"

#include "app/TFMain.h"
#include "monitoring/TFGestaoRondas.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

MonitoringSite::MonitoringSite(const QString& backend) : m_owned(TestDatabase::create(backend))
{
    m_db = m_owned.get();
    if (m_db)
        ShellFixture::seedGroup(*m_db, {u"Sede Norte"_s, u"Armazém Sul"_s});
}

MonitoringSite::~MonitoringSite() = default;

int MonitoringSite::state(const QString& text, const QString& mail, int inst, int id)
{
    QVariantMap values{{u"ApIdInstalacao"_s, inst},
                       {u"Activo"_s, 1},
                       {u"Avisos"_s, text},
                       {u"EnvioEMail"_s, mail.isEmpty() ? 0 : 1},
                       {u"EmailDeAviso"_s, mail}};
    if (id > 0)
        values.insert(u"IdRegRdEst"_s, id);
    return m_db->insert(u"RondasEstado"_s, values);
}

int MonitoringSite::point(const QString& description, int inst)
{
    return m_db->insert(
        u"RondasPonto"_s,
        {{u"ApIdInstalacao"_s, inst}, {u"Activo"_s, 1}, {u"DescLocal"_s, description}});
}

int MonitoringSite::round(const QString& name, int inst)
{
    return m_db->insert(u"RondaNome"_s,
                        {{u"ApIdInstalacao"_s, inst}, {u"Tempo"_s, 30}, {u"NomeId"_s, name}});
}

int MonitoringSite::entry(int round, int point, int position)
{
    return m_db->insert(u"RondaPntValid"_s, {{u"ApIdInstalacao"_s, kInst},
                                             {u"IdPos"_s, position},
                                             {u"ApNomeId"_s, round},
                                             {u"ApPntRonda"_s, point}});
}

int MonitoringSite::read(int point, int round, const QDateTime& when, int code,
                         const QByteArray& photo, const QString& obs, int email, int inst)
{
    QVariantMap values{{u"ApIdInstalacao"_s, inst},
                       {u"TipoRonda"_s, 0},
                       {u"IdRondaPonto"_s, point},
                       {u"ApRondaNome"_s, round},
                       {u"DataPontoLido"_s, when},
                       {u"CodigoErro"_s, code},
                       {u"Obs"_s, obs},
                       {u"Email"_s, email}};
    if (!photo.isNull())
        values.insert(u"FotoCtrl"_s, photo);
    return m_db->insert(u"RondasHistorial"_s, values);
}

TFGestaoRondas* MonitoringSite::open()
{
    if (!m_shell) {
        m_shell = std::make_unique<ShellFixture>(
            std::move(m_owned), SessionScope{SessionScope::Kind::Installation, kInst});
        m_shell->start();
        m_shell->signIn(1, true);
    }
    TFMain& main = m_shell->main();
    const qsizetype before = main.childWindows().size();
    main.BotaoMenuPressionado(1);
    const QList<QWidget*> windows = main.childWindows();
    if (windows.size() != before + 1)
        return nullptr;
    return qobject_cast<TFGestaoRondas*>(windows.last());
}

namespace {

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
