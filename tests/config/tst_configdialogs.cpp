// The round configuration's checks and its four editor dialogs, without a
// database: validation, limits, the time field's keys, clear buttons, results.
#include "app/dialogs/Dialogs.h"
#include "app/dialogs/ModalResult.h"
#include "config/ConfigRules.h"
#include "config/TFParametrizNomeRd.h"
#include "config/TFParametrizRdAvisos.h"
#include "config/TFParametrizRdPnt.h"
#include "config/TFPosPnt.h"
#include "monitoring/FilterPattern.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kAviso = u"Introduza o aviso..."_s;
const QString kEmail = u"Introduza email..."_s;
const QString kPonto = u"Introduza a descrição do ponto de ronda..."_s;
const QString kNome = u"Introduza o nome da ronda..."_s;

std::unique_ptr<ConfigEditorDialog> makeDialog(const QString& kind)
{
    if (kind == u"avisos")
        return std::make_unique<TFParametrizRdAvisos>(nullptr, u"Sede"_s);
    if (kind == u"pnt")
        return std::make_unique<TFParametrizRdPnt>(nullptr, u"Sede"_s);
    if (kind == u"nome")
        return std::make_unique<TFParametrizNomeRd>(nullptr, u"Sede"_s);
    return std::make_unique<TFPosPnt>();
}

} // namespace

class TestConfigDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Dialogs::setTestMode(true);
        Dialogs::resetForTest();
    }

    void avisoRule_data();
    void avisoRule();
    void requiredTextRules_data();
    void requiredTextRules();
    void tempoKeys_data();
    void tempoKeys();
    void tempoValue_data();
    void tempoValue();
    void positionRange_data();
    void positionRange();
    void filterPattern_data();
    void filterPattern();
    void flagText_data();
    void flagText();

    void defaults();
    void fieldLimits_data();
    void fieldLimits();
    void gravarValidates_data();
    void gravarValidates();
    void results_data();
    void results();
    void clearButtons_data();
    void clearButtons();
    void timeFieldKeys();
    void focusStartsInFirstFieldAndEnterSaves_data();
    void focusStartsInFirstFieldAndEnterSaves();
};

// Catches a warning accepted without text, or an address demanded while
// e-mail warning is off, or the checks run in the wrong order.
void TestConfigDialogs::avisoRule_data()
{
    QTest::addColumn<QString>("aviso");
    QTest::addColumn<int>("envio");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty text") << u""_s << 0 << u"a@b.pt"_s << kAviso;
    QTest::newRow("blank text") << u"   "_s << 0 << u""_s << kAviso;
    QTest::newRow("text first, then address") << u" "_s << 1 << u""_s << kAviso;
    QTest::newRow("sending on, no address") << u"Porta"_s << 1 << u""_s << kEmail;
    QTest::newRow("sending on, blank address") << u"Porta"_s << 1 << u"  "_s << kEmail;
    QTest::newRow("sending off, no address") << u"Porta"_s << 0 << u""_s << QString();
    QTest::newRow("sending on, address") << u"Porta"_s << 1 << u"a@b.pt"_s << QString();
    QTest::newRow("blanks around text") << u"  Porta "_s << 0 << u""_s << QString();
}

void TestConfigDialogs::avisoRule()
{
    QFETCH(QString, aviso);
    QFETCH(int, envio);
    QFETCH(QString, email);
    QFETCH(QString, message);
    QCOMPARE(ConfigRules::avisoMessage(aviso, envio, email), message);
}

// Catches a description or round name of blanks only being accepted.
void TestConfigDialogs::requiredTextRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    for (const auto& [kind, msg] : {std::pair{u"pnt"_s, kPonto}, std::pair{u"nome"_s, kNome}}) {
        QTest::addRow("%s empty", qPrintable(kind)) << kind << u""_s << msg;
        QTest::addRow("%s blanks", qPrintable(kind)) << kind << u" \t "_s << msg;
        QTest::addRow("%s text", qPrintable(kind)) << kind << u" Portão "_s << QString();
    }
}

void TestConfigDialogs::requiredTextRules()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, message);
    const QString got =
        kind == u"pnt" ? ConfigRules::pontoMessage(text) : ConfigRules::nomeRondaMessage(text);
    QCOMPARE(got, message);
}

// Catches letters or signs getting into the time field, or Backspace,
// Enter and Escape being dropped.
void TestConfigDialogs::tempoKeys_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<bool>("accepted");
    for (char16_t c = u'0'; c <= u'9'; ++c)
        QTest::addRow("digit %c", char(c)) << QChar(c) << true;
    QTest::newRow("backspace") << QChar(8) << true;
    QTest::newRow("enter") << QChar(13) << true;
    QTest::newRow("escape") << QChar(27) << true;
    QTest::newRow("letter") << QChar(u'a') << false;
    QTest::newRow("minus") << QChar(u'-') << false;
    QTest::newRow("point") << QChar(u'.') << false;
    QTest::newRow("blank") << QChar(u' ') << false;
    QTest::newRow("arabic-indic digit") << QChar(0x0663) << false;
}

void TestConfigDialogs::tempoKeys()
{
    QFETCH(QChar, key);
    QFETCH(bool, accepted);
    QCOMPARE(ConfigRules::tempoKeyAccepted(key), accepted);
}

// Catches an empty or odd time field stored as anything but 0.
void TestConfigDialogs::tempoValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes");
    QTest::newRow("empty") << u""_s << 0;
    QTest::newRow("number") << u"45"_s << 45;
    QTest::newRow("leading zeros") << u"0007"_s << 7;
    QTest::newRow("four digits") << u"9999"_s << 9999;
    QTest::newRow("not a number") << u"12a"_s << 0;
}

void TestConfigDialogs::tempoValue()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    QCOMPARE(ConfigRules::tempoValue(text), minutes);
}

// Catches a position that a 16-bit column cannot hold being let through.
void TestConfigDialogs::positionRange_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<bool>("fits");
    QTest::newRow("zero") << qint64(0) << true;
    QTest::newRow("lowest") << qint64(-32768) << true;
    QTest::newRow("highest") << qint64(32767) << true;
    QTest::newRow("one above") << qint64(32768) << false;
    QTest::newRow("one below") << qint64(-32769) << false;
    QTest::newRow("int max") << qint64(std::numeric_limits<int>::max()) << false;
}

void TestConfigDialogs::positionRange()
{
    QFETCH(qint64, position);
    QFETCH(bool, fits);
    QCOMPARE(ConfigRules::positionFits(position), fits);
    if (!fits)
        QVERIFY(
            ConfigRules::positionOutOfRangeMessage(position).contains(QString::number(position)));
}

// Catches one typed letter matching anywhere, two letters matching only at
// the start, accents left lower-case, or the text being trimmed.
void TestConfigDialogs::filterPattern_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("empty") << u""_s << QString();
    QTest::newRow("one letter") << u"a"_s << u"A%"_s;
    QTest::newRow("two letters") << u"ab"_s << u"%AB%"_s;
    QTest::newRow("accented") << u"é"_s << u"É%"_s;
    QTest::newRow("accented pair") << u"çã"_s << u"%ÇÃ%"_s;
    QTest::newRow("blank kept") << u" a"_s << u"% A%"_s;
    QTest::newRow("one blank") << u" "_s << u" %"_s;
    QTest::newRow("wildcard typed") << u"%"_s << u"%%"_s;
}

void TestConfigDialogs::filterPattern()
{
    QFETCH(QString, typed);
    QFETCH(QString, pattern);
    QCOMPARE(FilterPattern(typed, QLocale(QLocale::Portuguese, QLocale::Portugal)), pattern);
}

// Catches a flag of 2 (or -1) shown as off.
void TestConfigDialogs::flagText_data()
{
    QTest::addColumn<QVariant>("flag");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << QVariant(0) << u"DESLIGADO"_s;
    QTest::newRow("1") << QVariant(1) << u"LIGADO"_s;
    QTest::newRow("2") << QVariant(2) << u"LIGADO"_s;
    QTest::newRow("-1") << QVariant(-1) << u"LIGADO"_s;
    QTest::newRow("null") << QVariant() << u"DESLIGADO"_s;
}

void TestConfigDialogs::flagText()
{
    QFETCH(QVariant, flag);
    QFETCH(QString, text);
    QCOMPARE(ConfigRules::flagText(flag), text);
}

// Catches wrong captions, starting values or installation label.
void TestConfigDialogs::defaults()
{
    TFParametrizRdAvisos avisos(nullptr, u"Sede"_s);
    QCOMPARE(avisos.windowTitle(), u"Parametrizar avisos"_s);
    QCOMPARE(avisos.LbInstalacao->text(), u"Sede"_s);
    QVERIFY(avisos.EdAviso->text().isEmpty());
    QVERIFY(avisos.EdEmailAviso->text().isEmpty());
    QCOMPARE(avisos.RGActivo->itemIndex(), 1);
    QCOMPARE(avisos.RGEnvioEMail->itemIndex(), 1);
    QCOMPARE(avisos.RGActivo->item(0)->text(), u"Desligado"_s);
    QCOMPARE(avisos.RGActivo->item(1)->text(), u"Ligado"_s);
    QCOMPARE(avisos.BtGravar->text(), u"Gravar"_s);
    QCOMPARE(avisos.BtGravar->toolTip(), u"Criar Novo"_s);
    QCOMPARE(avisos.BtCancelar->toolTip(), u"Cancelar"_s);

    TFParametrizRdPnt pnt(nullptr, u"Sede"_s);
    QCOMPARE(pnt.windowTitle(), u"Parametrizar pontos de ronda"_s);
    QVERIFY(pnt.EdDescLocal->text().isEmpty());
    QCOMPARE(pnt.RGActivo->itemIndex(), 1);

    TFParametrizNomeRd nome(nullptr, u"Sede"_s);
    QCOMPARE(nome.windowTitle(), u"Parametrizar nomes das rondas"_s);
    QVERIFY(nome.EdNomeId->text().isEmpty());
    QVERIFY(nome.EdTempo->text().isEmpty());

    TFPosPnt pos;
    QCOMPARE(pos.windowTitle(), u"Posição "_s);
    QCOMPARE(pos.EdPos->value(), 0);
    QVERIFY(!pos.LbInstalacao);
    // No bounds of its own: the caller refuses what does not fit.
    pos.EdPos->setValue(100000);
    QCOMPARE(pos.EdPos->value(), 100000);
    pos.EdPos->setValue(-100000);
    QCOMPARE(pos.EdPos->value(), -100000);
}

// Catches a field taking more characters than its column (or the address
// taking the full 150).
void TestConfigDialogs::fieldLimits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");
    QTest::newRow("aviso") << u"avisos"_s << u"EdAviso"_s << 30;
    QTest::newRow("email") << u"avisos"_s << u"EdEmailAviso"_s << 149;
    QTest::newRow("descricao") << u"pnt"_s << u"EdDescLocal"_s << 30;
    QTest::newRow("nome") << u"nome"_s << u"EdNomeId"_s << 30;
    QTest::newRow("tempo") << u"nome"_s << u"EdTempo"_s << 4;
}

void TestConfigDialogs::fieldLimits()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(int, limit);
    auto dialog = makeDialog(kind);
    auto* edit = dialog->findChild<QLineEdit*>(field);
    QVERIFY(edit);
    QTest::keyClicks(edit, QString(limit + 5, u'7'));
    QCOMPARE(edit->text().size(), limit);
}

// Catches "Gravar" closing a dialog whose values fail, or keeping open one
// whose values pass; the message goes to the OK dialog.
void TestConfigDialogs::gravarValidates_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("envio");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    QTest::newRow("aviso blank") << u"avisos"_s << u"  "_s << 0 << u""_s << kAviso;
    QTest::newRow("aviso needs email") << u"avisos"_s << u"Porta"_s << 1 << u""_s << kEmail;
    QTest::newRow("aviso email off") << u"avisos"_s << u"Porta"_s << 0 << u""_s << QString();
    QTest::newRow("pnt empty") << u"pnt"_s << u""_s << 0 << u""_s << kPonto;
    QTest::newRow("pnt ok") << u"pnt"_s << u"Portão"_s << 0 << u""_s << QString();
    QTest::newRow("nome blank") << u"nome"_s << u" "_s << 0 << u""_s << kNome;
    QTest::newRow("nome ok, no time") << u"nome"_s << u"Noite"_s << 0 << u""_s << QString();
    QTest::newRow("position") << u"pos"_s << u""_s << 0 << u""_s << QString();
}

void TestConfigDialogs::gravarValidates()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, envio);
    QFETCH(QString, email);
    QFETCH(QString, message);
    auto dialog = makeDialog(kind);
    if (auto* warning = qobject_cast<TFParametrizRdAvisos*>(dialog.get())) {
        warning->EdAviso->setText(text);
        warning->RGEnvioEMail->setItemIndex(envio);
        warning->EdEmailAviso->setText(email);
    } else if (auto* point = qobject_cast<TFParametrizRdPnt*>(dialog.get())) {
        point->EdDescLocal->setText(text);
    } else if (auto* round = qobject_cast<TFParametrizNomeRd*>(dialog.get())) {
        round->EdNomeId->setText(text);
    }
    dialog->open();
    QTest::mouseClick(dialog->BtGravar, Qt::LeftButton);
    if (message.isEmpty()) {
        QCOMPARE(dialog->result(), int(mrYes));
        QVERIFY(!dialog->isVisible());
        QVERIFY(Dialogs::shown().isEmpty());
    } else {
        QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok), message);
        QVERIFY(dialog->isVisible());
        QCOMPARE(Dialogs::shown().size(), 1);
    }
}

// Catches "Cancelar" or the close box reading as "yes".
void TestConfigDialogs::results_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Cancelar") << u"cancelar"_s << int(mrNo);
    QTest::newRow("close box") << u"close"_s << int(mrCancel);
    QTest::newRow("escape") << u"escape"_s << int(mrCancel);
}

void TestConfigDialogs::results()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    for (const QString& kind : {u"avisos"_s, u"pnt"_s, u"nome"_s, u"pos"_s}) {
        auto dialog = makeDialog(kind);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        if (how == u"cancelar")
            QTest::mouseClick(dialog->BtCancelar, Qt::LeftButton);
        else if (how == u"close")
            dialog->close();
        else
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QVERIFY2(!dialog->isVisible(), qPrintable(kind));
        QCOMPARE(dialog->result(), result);
    }
}

// Catches a clear button emptying the wrong field, or more than its own.
void TestConfigDialogs::clearButtons_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::newRow("BtAviso") << u"avisos"_s << u"BtAviso"_s << u"EdAviso"_s;
    QTest::newRow("BtEmailAviso") << u"avisos"_s << u"BtEmailAviso"_s << u"EdEmailAviso"_s;
    QTest::newRow("BtDescLocal") << u"pnt"_s << u"BtDescLocal"_s << u"EdDescLocal"_s;
    QTest::newRow("BtNomeId") << u"nome"_s << u"BtNomeId"_s << u"EdNomeId"_s;
    QTest::newRow("BtTempo") << u"nome"_s << u"BtTempo"_s << u"EdTempo"_s;
}

void TestConfigDialogs::clearButtons()
{
    QFETCH(QString, kind);
    QFETCH(QString, button);
    QFETCH(QString, field);
    auto dialog = makeDialog(kind);
    const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
    for (QLineEdit* e : edits)
        e->setText(u"12"_s);
    auto* clear = dialog->findChild<QToolButton*>(button);
    QVERIFY(clear);
    QTest::mouseClick(clear, Qt::LeftButton);
    for (QLineEdit* e : edits) {
        if (e->objectName() == field)
            QVERIFY(e->text().isEmpty());
        else if (!e->objectName().isEmpty())
            QCOMPARE(e->text(), u"12"_s);
    }
}

// Catches letters typed into the time field, a silent refusal, or
// Backspace no longer deleting.
void TestConfigDialogs::timeFieldKeys()
{
    TFParametrizNomeRd dialog(nullptr, u"Sede"_s);
    QSignalSpy refused(&dialog, &TFParametrizNomeRd::keyRefused);
    QTest::keyClicks(dialog.EdTempo, u"1a2"_s);
    QCOMPARE(dialog.EdTempo->text(), u"12"_s);
    QCOMPARE(refused.count(), 1);
    QTest::keyClick(dialog.EdTempo, Qt::Key_Backspace);
    QCOMPARE(dialog.EdTempo->text(), u"1"_s);
    QTest::keyClicks(dialog.EdTempo, u"-. x"_s);
    QCOMPARE(dialog.EdTempo->text(), u"1"_s);
    QCOMPARE(refused.count(), 5);
    // Pasted text is held to digits as well.
    dialog.EdTempo->clear();
    dialog.EdTempo->insert(u"4b"_s);
    QVERIFY(dialog.EdTempo->text().isEmpty());
}

void TestConfigDialogs::focusStartsInFirstFieldAndEnterSaves_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("pnt, a space in the text")
        << u"pnt"_s << u"EdDescLocal"_s << u"Parque P1"_s << QString();
    QTest::newRow("nome") << u"nome"_s << u"EdNomeId"_s << u"Noite"_s << QString();
    QTest::newRow("pos") << u"pos"_s << u"EdPos"_s << u"5"_s << QString();
    QTest::newRow("avisos, fails") << u"avisos"_s << u"EdAviso"_s << u"Porta"_s << kEmail;
}

// Catches an editor that opens with the focus on "Gravar" (a typed space pressed it, and
// the typed text went nowhere), and Enter in a field doing nothing: it is "Gravar", with
// its checks.
void TestConfigDialogs::focusStartsInFirstFieldAndEnterSaves()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    auto dialog = makeDialog(kind);
    dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QWidget* focus = dialog->focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus->objectName(), field);
    QTest::keyClicks(focus, typed);
    QVERIFY(dialog->isVisible());
    if (auto* edit = qobject_cast<QLineEdit*>(focus))
        QCOMPARE(edit->text(), typed);
    else
        QCOMPARE(qobject_cast<QSpinBox*>(focus)->value(), typed.toInt());
    QTest::keyClick(focus, Qt::Key_Return);
    if (message.isEmpty()) {
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(mrYes));
    } else {
        QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok), message);
        QVERIFY(dialog->isVisible());
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(mrCancel));
    }
}

QTEST_MAIN(TestConfigDialogs)
#include "tst_configdialogs.moc"
