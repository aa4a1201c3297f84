// The round configuration's checks and its four editor dialogs, without a
// database: validation, limits, the time field's keys, clear buttons, results.
#include "config/ConfigRules.h"
#include "config/TFParametrizNomeRd.h"
#include "config/TFParametrizRdAvisos.h"
#include "config/TFParametrizRdPnt.h"
#include "config/TFPosPnt.h"
#include "monitoring/FilterPattern.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/ModalResult.h"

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

namespace {

// The prompts the rules return for a missing field; the rows expect them word for word, and an
// empty QString in a row's message column means the values pass and no prompt is shown.
const QString kAviso = QStringLiteral("Introduza o aviso...");
const QString kEmail = QStringLiteral("Introduza email...");
const QString kPonto = QStringLiteral("Introduza a descrição do ponto de ronda...");
const QString kNome = QStringLiteral("Introduza o nome da ronda...");

// Builds a fresh editor for a row key. "avisos", "pnt" and "nome" give the three parametrization
// dialogs with installation label "Sede", and any other key, such as "pos", falls through to a
// TFPosPnt. The caller owns it through the unique_ptr, so each row starts from untouched fields.
std::unique_ptr<ConfigEditorDialog> makeDialog(const QString& kind)
{
    if (kind == u"avisos")
        return std::make_unique<TFParametrizRdAvisos>(nullptr, QStringLiteral("Sede"));
    if (kind == u"pnt")
        return std::make_unique<TFParametrizRdPnt>(nullptr, QStringLiteral("Sede"));
    if (kind == u"nome")
        return std::make_unique<TFParametrizNomeRd>(nullptr, QStringLiteral("Sede"));
    return std::make_unique<TFPosPnt>();
}

} // namespace

class TestConfigDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row: it puts Dialogs in test mode and resets
    // its record, so Dialogs::shown() and lastShown() in a row report only the messages that row
    // produced.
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
    // The text is judged first: with empty text the row fails on kAviso even though an address is
    // given.
    QTest::newRow("empty text") << QStringLiteral("") << 0 << QStringLiteral("a@b.pt") << kAviso;
    QTest::newRow("blank text") << QStringLiteral("   ") << 0 << QStringLiteral("") << kAviso;
    // Blank text with sending on and no address fails on both counts, and kAviso is expected, so
    // the text check runs before the address check.
    QTest::newRow("text first, then address")
        << QStringLiteral(" ") << 1 << QStringLiteral("") << kAviso;
    QTest::newRow("sending on, no address")
        << QStringLiteral("Porta") << 1 << QStringLiteral("") << kEmail;
    QTest::newRow("sending on, blank address")
        << QStringLiteral("Porta") << 1 << QStringLiteral("  ") << kEmail;
    // With envio 0 an empty address passes; the address is demanded only when envio is 1.
    QTest::newRow("sending off, no address")
        << QStringLiteral("Porta") << 0 << QStringLiteral("") << QString();
    QTest::newRow("sending on, address")
        << QStringLiteral("Porta") << 1 << QStringLiteral("a@b.pt") << QString();
    // "  Porta " passes while "   " fails, so the rule looks at the text without its blanks and
    // does not count raw characters.
    QTest::newRow("blanks around text")
        << QStringLiteral("  Porta ") << 0 << QStringLiteral("") << QString();
}

void TestConfigDialogs::avisoRule()
{
    QFETCH(QString, aviso);
    QFETCH(int, envio);
    QFETCH(QString, email);
    QFETCH(QString, message);
    // avisoMessage gives the first failing prompt, or an empty string when all checks pass.
    QCOMPARE(ConfigRules::avisoMessage(aviso, envio, email), message);
}

// Catches a description or round name of blanks only being accepted.
void TestConfigDialogs::requiredTextRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Each kind gets three rows: empty, blanks with a tab, and real text with blanks around it;
    // only the last passes.
    for (const auto& [kind, msg] :
         {std::pair{QStringLiteral("pnt"), kPonto}, std::pair{QStringLiteral("nome"), kNome}}) {
        QTest::addRow("%s empty", qPrintable(kind)) << kind << QStringLiteral("") << msg;
        // The tab is there so that the rule must treat any whitespace as blank, not only spaces.
        QTest::addRow("%s blanks", qPrintable(kind)) << kind << QStringLiteral(" \t ") << msg;
        QTest::addRow("%s text", qPrintable(kind))
            << kind << QStringLiteral(" Portão ") << QString();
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
    // Ten rows, one for each ASCII digit '0' to '9'; char(c) is exact in this range and names each
    // row by its digit.
    for (char16_t c = u'0'; c <= u'9'; ++c)
        QTest::addRow("digit %c", char(c)) << QChar(c) << true;
    // Backspace, Enter and Escape are given by their control codes 8, 13 and 27, which the rule
    // must let through so editing and the dialog keys still work.
    QTest::newRow("backspace") << QChar(8) << true;
    QTest::newRow("enter") << QChar(13) << true;
    QTest::newRow("escape") << QChar(27) << true;
    QTest::newRow("letter") << QChar(u'a') << false;
    QTest::newRow("minus") << QChar(u'-') << false;
    QTest::newRow("point") << QChar(u'.') << false;
    QTest::newRow("blank") << QChar(u' ') << false;
    // A decimal digit outside ASCII is refused, so only '0' to '9' count as digits for the time
    // field.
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
    QTest::newRow("empty") << QStringLiteral("") << 0;
    QTest::newRow("number") << QStringLiteral("45") << 45;
    // Leading zeros are read as decimal: "0007" gives 7.
    QTest::newRow("leading zeros") << QStringLiteral("0007") << 7;
    // 9999 is the largest value that fits the four characters the time field takes, as fieldLimits
    // checks.
    QTest::newRow("four digits") << QStringLiteral("9999") << 9999;
    // Any non-digit makes the whole text worth 0: "12a" gives 0, not 12.
    QTest::newRow("not a number") << QStringLiteral("12a") << 0;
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
    // The accepted range is a signed 16-bit one, -32768 to 32767; the rows sit on each end and one
    // step past it.
    QTest::newRow("zero") << qint64(0) << true;
    QTest::newRow("lowest") << qint64(-32768) << true;
    QTest::newRow("highest") << qint64(32767) << true;
    QTest::newRow("one above") << qint64(32768) << false;
    QTest::newRow("one below") << qint64(-32769) << false;
    // INT_MAX goes in as a qint64, so the check sees the full value and must still refuse it.
    QTest::newRow("int max") << qint64(std::numeric_limits<int>::max()) << false;
}

void TestConfigDialogs::positionRange()
{
    QFETCH(qint64, position);
    QFETCH(bool, fits);
    QCOMPARE(ConfigRules::positionFits(position), fits);
    // For a refused position the message must quote the value itself, e.g. "32768" for the row one
    // above.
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
    // Nothing typed gives a null pattern, so no filter is applied.
    QTest::newRow("empty") << QStringLiteral("") << QString();
    // One character gives a starts-with pattern, "a" to "A%"; two or more give a contains pattern,
    // "ab" to "%AB%". Both are upper-cased.
    QTest::newRow("one letter") << QStringLiteral("a") << QStringLiteral("A%");
    QTest::newRow("two letters") << QStringLiteral("ab") << QStringLiteral("%AB%");
    // Accented letters are upper-cased too: "é" gives "É%" and "çã" gives "%ÇÃ%".
    QTest::newRow("accented") << QStringLiteral("é") << QStringLiteral("É%");
    QTest::newRow("accented pair") << QStringLiteral("çã") << QStringLiteral("%ÇÃ%");
    // Blanks are kept and counted: " a" is two characters and gives "% A%", while " " alone is one
    // and gives " %".
    QTest::newRow("blank kept") << QStringLiteral(" a") << QStringLiteral("% A%");
    QTest::newRow("one blank") << QStringLiteral(" ") << QStringLiteral(" %");
    // A typed '%' passes through unchanged, so one '%' gives "%%".
    QTest::newRow("wildcard typed") << QStringLiteral("%") << QStringLiteral("%%");
}

void TestConfigDialogs::filterPattern()
{
    QFETCH(QString, typed);
    QFETCH(QString, pattern);
    // The locale is passed explicitly so that upper-casing the accented rows does not depend on
    // the machine's locale.
    QCOMPARE(FilterPattern(typed, QLocale(QLocale::Portuguese, QLocale::Portugal)), pattern);
}

// Catches a flag of 2 (or -1) shown as off.
void TestConfigDialogs::flagText_data()
{
    QTest::addColumn<QVariant>("flag");
    QTest::addColumn<QString>("text");
    // Zero and a null variant read DESLIGADO; any other value, 2 and -1 included, reads LIGADO.
    QTest::newRow("0") << QVariant(0) << QStringLiteral("DESLIGADO");
    QTest::newRow("1") << QVariant(1) << QStringLiteral("LIGADO");
    QTest::newRow("2") << QVariant(2) << QStringLiteral("LIGADO");
    QTest::newRow("-1") << QVariant(-1) << QStringLiteral("LIGADO");
    QTest::newRow("null") << QVariant() << QStringLiteral("DESLIGADO");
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
    // Each editor is built with no parent and installation "Sede"; the label must show that text
    // as given.
    TFParametrizRdAvisos avisos(nullptr, QStringLiteral("Sede"));
    QCOMPARE(avisos.windowTitle(), QStringLiteral("Parametrizar avisos"));
    QCOMPARE(avisos.LbInstalacao->text(), QStringLiteral("Sede"));
    QVERIFY(avisos.EdAviso->text().isEmpty());
    QVERIFY(avisos.EdEmailAviso->text().isEmpty());
    // Both groups start at index 1; for RGActivo that is the item labelled "Ligado", as the two
    // checks below show.
    QCOMPARE(avisos.RGActivo->itemIndex(), 1);
    QCOMPARE(avisos.RGEnvioEMail->itemIndex(), 1);
    QCOMPARE(avisos.RGActivo->item(0)->text(), QStringLiteral("Desligado"));
    QCOMPARE(avisos.RGActivo->item(1)->text(), QStringLiteral("Ligado"));
    QCOMPARE(avisos.BtGravar->text(), QStringLiteral("Gravar"));
    // The save button says "Gravar" but its tooltip reads "Criar Novo".
    QCOMPARE(avisos.BtGravar->toolTip(), QStringLiteral("Criar Novo"));
    QCOMPARE(avisos.BtCancelar->toolTip(), QStringLiteral("Cancelar"));

    TFParametrizRdPnt pnt(nullptr, QStringLiteral("Sede"));
    QCOMPARE(pnt.windowTitle(), QStringLiteral("Parametrizar pontos de ronda"));
    QVERIFY(pnt.EdDescLocal->text().isEmpty());
    QCOMPARE(pnt.RGActivo->itemIndex(), 1);

    TFParametrizNomeRd nome(nullptr, QStringLiteral("Sede"));
    QCOMPARE(nome.windowTitle(), QStringLiteral("Parametrizar nomes das rondas"));
    QVERIFY(nome.EdNomeId->text().isEmpty());
    QVERIFY(nome.EdTempo->text().isEmpty());

    // TFPosPnt takes no arguments and has no installation label, so LbInstalacao stays null.
    TFPosPnt pos;
    QCOMPARE(pos.windowTitle(), QStringLiteral("Posição "));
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
    // Text columns take 30 characters, the address 149 and the time field 4 digits.
    QTest::newRow("aviso") << QStringLiteral("avisos") << QStringLiteral("EdAviso") << 30;
    QTest::newRow("email") << QStringLiteral("avisos") << QStringLiteral("EdEmailAviso") << 149;
    QTest::newRow("descricao") << QStringLiteral("pnt") << QStringLiteral("EdDescLocal") << 30;
    QTest::newRow("nome") << QStringLiteral("nome") << QStringLiteral("EdNomeId") << 30;
    QTest::newRow("tempo") << QStringLiteral("nome") << QStringLiteral("EdTempo") << 4;
}

void TestConfigDialogs::fieldLimits()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(int, limit);
    auto dialog = makeDialog(kind);
    // The field is found by object name, so renaming a widget makes its row fail at the QVERIFY
    // rather than pass unchecked.
    auto* edit = dialog->findChild<QLineEdit*>(field);
    QVERIFY(edit);
    // Types limit + 5 sevens; digits are used so that EdTempo's key filter lets them in too. Only
    // the length limit can then stop them: after 9 keys EdTempo must hold 4.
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
    // Rows give the text for the kind's main field, the envio index and the address; the last two
    // matter only to "avisos".
    QTest::newRow("aviso blank") << QStringLiteral("avisos") << QStringLiteral("  ") << 0
                                 << QStringLiteral("") << kAviso;
    QTest::newRow("aviso needs email")
        << QStringLiteral("avisos") << QStringLiteral("Porta") << 1 << QStringLiteral("") << kEmail;
    QTest::newRow("aviso email off") << QStringLiteral("avisos") << QStringLiteral("Porta") << 0
                                     << QStringLiteral("") << QString();
    QTest::newRow("pnt empty") << QStringLiteral("pnt") << QStringLiteral("") << 0
                               << QStringLiteral("") << kPonto;
    QTest::newRow("pnt ok") << QStringLiteral("pnt") << QStringLiteral("Portão") << 0
                            << QStringLiteral("") << QString();
    QTest::newRow("nome blank") << QStringLiteral("nome") << QStringLiteral(" ") << 0
                                << QStringLiteral("") << kNome;
    // A round name with an empty time passes; the time is stored as 0.
    QTest::newRow("nome ok, no time") << QStringLiteral("nome") << QStringLiteral("Noite") << 0
                                      << QStringLiteral("") << QString();
    // The position editor has no check of its own, so Gravar always accepts it; its text columns
    // are not used.
    QTest::newRow("position") << QStringLiteral("pos") << QStringLiteral("") << 0
                              << QStringLiteral("") << QString();
}

void TestConfigDialogs::gravarValidates()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, envio);
    QFETCH(QString, email);
    QFETCH(QString, message);
    auto dialog = makeDialog(kind);
    // Only the fields of the dialog's own kind get the row's values; TFPosPnt gets none and keeps
    // its 0.
    if (auto* warning = qobject_cast<TFParametrizRdAvisos*>(dialog.get())) {
        warning->EdAviso->setText(text);
        warning->RGEnvioEMail->setItemIndex(envio);
        warning->EdEmailAviso->setText(email);
    } else if (auto* point = qobject_cast<TFParametrizRdPnt*>(dialog.get())) {
        point->EdDescLocal->setText(text);
    } else if (auto* round = qobject_cast<TFParametrizNomeRd*>(dialog.get())) {
        round->EdNomeId->setText(text);
    }
    // open() returns at once, unlike exec(), so the click can follow in the same thread.
    dialog->open();
    QTest::mouseClick(dialog->BtGravar, Qt::LeftButton);
    if (message.isEmpty()) {
        // A pass closes the dialog with mrYes and shows no message at all.
        QCOMPARE(dialog->result(), int(mrYes));
        QVERIFY(!dialog->isVisible());
        QVERIFY(Dialogs::shown().isEmpty());
    } else {
        // A failure shows exactly one OK message with the row's prompt and keeps the dialog open
        // so the user can correct it.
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
    // Cancelar gives mrNo, while the close box and Escape both give mrCancel.
    QTest::newRow("Cancelar") << QStringLiteral("cancelar") << int(mrNo);
    QTest::newRow("close box") << QStringLiteral("close") << int(mrCancel);
    QTest::newRow("escape") << QStringLiteral("escape") << int(mrCancel);
}

void TestConfigDialogs::results()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    // Every row runs through all four editors, each built fresh.
    for (const QString& kind : {QStringLiteral("avisos"), QStringLiteral("pnt"),
                                QStringLiteral("nome"), QStringLiteral("pos")}) {
        auto dialog = makeDialog(kind);
        dialog->open();
        // Waits until the window is exposed so that the click or key reaches a shown widget.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        if (how == u"cancelar")
            QTest::mouseClick(dialog->BtCancelar, Qt::LeftButton);
        else if (how == u"close")
            dialog->close();
        else
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        // The kind goes into the failure text so the editor that stayed open is named.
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
    QTest::newRow("BtAviso") << QStringLiteral("avisos") << QStringLiteral("BtAviso")
                             << QStringLiteral("EdAviso");
    QTest::newRow("BtEmailAviso") << QStringLiteral("avisos") << QStringLiteral("BtEmailAviso")
                                  << QStringLiteral("EdEmailAviso");
    QTest::newRow("BtDescLocal") << QStringLiteral("pnt") << QStringLiteral("BtDescLocal")
                                 << QStringLiteral("EdDescLocal");
    QTest::newRow("BtNomeId") << QStringLiteral("nome") << QStringLiteral("BtNomeId")
                              << QStringLiteral("EdNomeId");
    QTest::newRow("BtTempo") << QStringLiteral("nome") << QStringLiteral("BtTempo")
                             << QStringLiteral("EdTempo");
}

void TestConfigDialogs::clearButtons()
{
    QFETCH(QString, kind);
    QFETCH(QString, button);
    QFETCH(QString, field);
    auto dialog = makeDialog(kind);
    // Every line edit is filled with "12" first, so that a button that empties more than its own
    // field shows up.
    const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
    for (QLineEdit* e : edits)
        e->setText(QStringLiteral("12"));
    // The clear button is looked up as a QToolButton by its object name.
    auto* clear = dialog->findChild<QToolButton*>(button);
    QVERIFY(clear);
    QTest::mouseClick(clear, Qt::LeftButton);
    for (QLineEdit* e : edits) {
        // Only the named target must be empty and every other named edit must keep "12"; edits
        // with no object name are skipped.
        if (e->objectName() == field)
            QVERIFY(e->text().isEmpty());
        else if (!e->objectName().isEmpty())
            QCOMPARE(e->text(), QStringLiteral("12"));
    }
}

// Catches letters typed into the time field, a silent refusal, or
// Backspace no longer deleting.
void TestConfigDialogs::timeFieldKeys()
{
    TFParametrizNomeRd dialog(nullptr, QStringLiteral("Sede"));
    // Counts keyRefused emissions, one for each key the time field turns away.
    QSignalSpy refused(&dialog, &TFParametrizNomeRd::keyRefused);
    // In "1a2" only the 'a' is dropped and signalled, which leaves "12" and one refusal.
    QTest::keyClicks(dialog.EdTempo, QStringLiteral("1a2"));
    QCOMPARE(dialog.EdTempo->text(), QStringLiteral("12"));
    QCOMPARE(refused.count(), 1);
    // Backspace deletes the last digit, "12" to "1", and is not counted as a refusal.
    QTest::keyClick(dialog.EdTempo, Qt::Key_Backspace);
    QCOMPARE(dialog.EdTempo->text(), QStringLiteral("1"));
    // '-', '.', ' ' and 'x' are four more refused keys, which brings the total to 5 and leaves the
    // text at "1".
    QTest::keyClicks(dialog.EdTempo, QStringLiteral("-. x"));
    QCOMPARE(dialog.EdTempo->text(), QStringLiteral("1"));
    QCOMPARE(refused.count(), 5);
    // Pasted text is held to digits as well.
    dialog.EdTempo->clear();
    // insert() does not go through key events; "4b" is refused as a whole rather than cut down to
    // "4".
    dialog.EdTempo->insert(QStringLiteral("4b"));
    QVERIFY(dialog.EdTempo->text().isEmpty());
}

void TestConfigDialogs::focusStartsInFirstFieldAndEnterSaves_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // A space is typed on purpose: it would have pressed Gravar if the button held the focus.
    QTest::newRow("pnt, a space in the text")
        << QStringLiteral("pnt") << QStringLiteral("EdDescLocal") << QStringLiteral("Parque P1")
        << QString();
    QTest::newRow("nome") << QStringLiteral("nome") << QStringLiteral("EdNomeId")
                          << QStringLiteral("Noite") << QString();
    // For the position editor the focus must be on the spin box, and "5" is typed into it.
    QTest::newRow("pos") << QStringLiteral("pos") << QStringLiteral("EdPos") << QStringLiteral("5")
                         << QString();
    // Typing "Porta" leaves sending on, which is index 1 by default, with no address, so Enter
    // must fail on kEmail.
    QTest::newRow("avisos, fails") << QStringLiteral("avisos") << QStringLiteral("EdAviso")
                                   << QStringLiteral("Porta") << kEmail;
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
    // The first field, named in the row, must hold the focus as soon as the dialog is shown.
    QWidget* focus = dialog->focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus->objectName(), field);
    QTest::keyClicks(focus, typed);
    // The dialog is still open after typing, which proves no typed key pressed Gravar.
    QVERIFY(dialog->isVisible());
    if (auto* edit = qobject_cast<QLineEdit*>(focus))
        QCOMPARE(edit->text(), typed);
    else
        QCOMPARE(qobject_cast<QSpinBox*>(focus)->value(), typed.toInt());
    // Return in a field must act as Gravar and run the same checks.
    QTest::keyClick(focus, Qt::Key_Return);
    if (message.isEmpty()) {
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(mrYes));
    } else {
        QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok), message);
        QVERIFY(dialog->isVisible());
        // Escape is sent to whatever holds the focus after the message, and it must close the
        // dialog with mrCancel.
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(mrCancel));
    }
}

// QTEST_MAIN supplies main(), which creates the application and runs each slot; the .moc include
// is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestConfigDialogs)
#include "tst_configdialogs.moc"
