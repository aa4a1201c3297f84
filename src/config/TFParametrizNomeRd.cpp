/*
 * Builds the round editor, with a name of up to 30 characters and a time of up to 4 digits. Only
 * the name is checked on Gravar. Keys pressed in the time field reach eventFilter first, which
 * hands printable characters to EdTempoKeyPress. A refused key beeps, emits keyRefused and is
 * swallowed. The validator also keeps non-digits out when text is pasted.
 */
#include "config/TFParametrizNomeRd.h"

#include "config/ConfigRules.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

TFParametrizNomeRd::TFParametrizNomeRd(QWidget* parent, const QString& installationName)
    : ConfigEditorDialog(QStringLiteral("Parametrizar nomes das rondas"), installationName, parent)
{
    setObjectName(QStringLiteral("TFParametrizNomeRd"));
    EdNomeId = addTextField(QStringLiteral("nome da rota"), QStringLiteral("EdNomeId"),
                            QStringLiteral("BtNomeId"), 30, &BtNomeId);
    EdTempo = addTextField(QStringLiteral("tempo max (min)"), QStringLiteral("EdTempo"),
                           QStringLiteral("BtTempo"), 4, &BtTempo);
    EdTempo->setAlignment(Qt::AlignRight);
    // Typing is filtered key by key below; the validator also keeps pasted
    // text to digits.
    EdTempo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EdTempo));
    // The dialog filters EdTempo's events itself; without this, the eventFilter override never
    // sees the field's keys.
    EdTempo->installEventFilter(this);
}

QString TFParametrizNomeRd::validationMessage() const
{
    // The time is not checked: an empty time is saved as 0, because the window converts it with
    // tempoValue.
    return ConfigRules::nomeRondaMessage(EdNomeId->text());
}

bool TFParametrizNomeRd::EdTempoKeyPress(QChar key)
{
    if (ConfigRules::tempoKeyAccepted(key))
        return true;
    // The beep and the signal come only for refused keys; accepted ones pass silently.
    QApplication::beep();
    emit keyRefused();
    return false;
}

bool TFParametrizNomeRd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EdTempo && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only keys that type a character are filtered; movement, Delete,
        // Tab and shortcuts keep their usual meaning.
        if (text.size() == 1 && text.at(0).isPrint() && !(key->modifiers() & Qt::ControlModifier))
            return !EdTempoKeyPress(text.at(0));
    }
    return ConfigEditorDialog::eventFilter(watched, event);
}
