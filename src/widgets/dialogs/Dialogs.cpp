/*
 * Routes every message, question and file picker through one process-wide Seam. Each call first
 * records what it shows in a bounded log, then takes a queued answer or file name if one is
 * waiting. Only outside test mode does it open the real modal window. Windows are created on
 * usableParent of the given parent and freed by a scope guard holding a QPointer, so a parent that
 * deletes the dialog during exec leaves nothing to delete twice. Results are narrowed to a small
 * set of codes before they are returned.
 */
#include "widgets/dialogs/Dialogs.h"

#include "widgets/dialogs/JanelaOK.h"
#include "widgets/dialogs/JanelaSimNao.h"
#include "widgets/dialogs/TFJanelaPerguntaSimNao.h"
#include "widgets/dialogs/WindowPlacement.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QWidget>

#include <deque>
#include <optional>

namespace {

// Enough for any test; a long session outside tests must not grow it for ever.
constexpr qsizetype kLogLimit = 500;

// Shared state of the test seam, reached only through seam(). mainWindow is a QPointer, so it
// reads as null once that window is destroyed.
struct Seam
{
    bool testMode = false;
    std::deque<int> answers;
    std::deque<QString> fileNames;
    QList<Dialogs::Shown> log;
    QPointer<QWidget> mainWindow;
};

Seam& seam()
{
    // A function-local static, created on first use and shared by every caller in the process.
    static Seam s;
    return s;
}

void record(Dialogs::Kind kind, const QString& text)
{
    auto& log = seam().log;
    // At the limit the oldest entry is dropped, so the log keeps the latest 500.
    if (log.size() >= kLogLimit)
        log.removeFirst();
    log.append({kind, text});
}

// Answers leave in the order they were queued. An empty queue gives nullopt, so the caller falls
// back to the window or to the test-mode default.
std::optional<int> takeAnswer()
{
    auto& answers = seam().answers;
    if (answers.empty())
        return std::nullopt;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> takeFileName()
{
    auto& names = seam().fileNames;
    if (names.empty())
        return std::nullopt;
    QString name = names.front();
    names.pop_front();
    return name;
}

// Runs a dialog of ours modally and frees it, also when its parent is destroyed while
// it is up (the parent then frees it first).
template <typename Dialog, typename Setup>
int runModal(QWidget* preferredParent, Setup setup)
{
    QPointer<Dialog> dialog = new Dialog(dialogs_detail::usableParent(preferredParent));
    // The guard deletes through the QPointer; if the parent has already destroyed the dialog, the
    // pointer is null and delete does nothing.
    const auto cleanup = qScopeGuard([&dialog] { delete dialog.data(); });
    setup(*dialog);
    return dialog->exec();
}

int runMessageBox(QWidget* preferredParent, QMessageBox::Icon icon, const QString& objectName,
                  const QString& text)
{
    QPointer<QMessageBox> box =
        new QMessageBox(icon, Dialogs::applicationTitle(), text, QMessageBox::Ok,
                        dialogs_detail::usableParent(preferredParent));
    const auto cleanup = qScopeGuard([&box] { delete box.data(); });
    box->setObjectName(objectName);
    // Plain text, so a message containing markup characters is shown literally.
    box->setTextFormat(Qt::PlainText);
    return box->exec();
}

QString withDefaultSuffix(const QString& fileName, const QString& defaultSuffix)
{
    // "relatorio" with "xlsx" gives "relatorio.xlsx". "dados.csv", an empty name (a cancel) and an
    // empty suffix all come back unchanged.
    if (fileName.isEmpty() || defaultSuffix.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + u'.' + defaultSuffix;
}

QString runFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& caption,
                      const QString& presetPath, const QString& filter,
                      const QString& defaultSuffix)
{
    QPointer<QFileDialog> dialog = new QFileDialog(dialogs_detail::usableParent(parent), caption,
                                                   presetPath, Dialogs::qtFileFilter(filter));
    const auto cleanup = qScopeGuard([&dialog] { delete dialog.data(); });
    dialog->setAcceptMode(mode);
    // The save picker accepts a new name; the open picker accepts only an existing file.
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                        : QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setDefaultSuffix(defaultSuffix);
    // The result is tested before the pointer, and selectedFiles is read only while the dialog
    // still exists; a dialog deleted during exec counts as cancelled.
    if (dialog->exec() != QDialog::Accepted || !dialog)
        return {};
    // value(0) gives an empty string when nothing is selected.
    return dialog->selectedFiles().value(0);
}

} // namespace

void Dialogs::setMainWindow(QWidget* mainWindow)
{
    seam().mainWindow = mainWindow;
}

QWidget* Dialogs::mainWindow()
{
    return seam().mainWindow.data();
}

QString Dialogs::dialogTitle()
{
    return QStringLiteral("   Velmora  - Facility Management");
}

QString Dialogs::applicationTitle()
{
    return QStringLiteral("Zeruza Ravadu");
}

void Dialogs::ok(const QString& text, QWidget* parent)
{
    record(Kind::Ok, text);
    // The call is logged before the test-mode check, so tests see it even though no window opens.
    if (seam().testMode)
        return;
    runModal<JanelaOK>(parent, [&](JanelaOK& d) { d.setText(text); });
}

int Dialogs::simNao(const QString& question, QWidget* parent)
{
    record(Kind::SimNao, question);
    int answer = mrCancel;
    // A queued answer is used even outside test mode; the window opens only when the queue is
    // empty and test mode is off.
    if (const auto queued = takeAnswer())
        answer = *queued;
    else if (!seam().testMode)
        answer = runModal<JanelaSimNao>(parent, [&](JanelaSimNao& d) { d.setText(question); });
    // Anything but mrYes, including the result of closing the window another way, becomes
    // mrCancel.
    return answer == mrYes ? mrYes : mrCancel;
}

int Dialogs::pergunta(const QStringList& lines, QWidget* parent)
{
    record(Kind::Pergunta, lines.join(u'\n'));
    // This default of mrNo is what test mode returns when nothing is queued.
    int answer = mrNo;
    if (const auto queued = takeAnswer()) {
        answer = *queued;
    } else if (!seam().testMode) {
        // The window frees itself on closing; runModal's guard then has nothing left.
        answer = runModal<TFJanelaPerguntaSimNao>(parent, [&](TFJanelaPerguntaSimNao& d) {
            for (const QString& line : lines)
                d.addLine(line);
        });
    }
    // Any other code, whether queued or from the window, becomes mrNone.
    return answer == mrYes || answer == mrNo ? answer : mrNone;
}

void Dialogs::message(const QString& text, QWidget* parent)
{
    record(Kind::Message, text);
    if (seam().testMode)
        return;
    runMessageBox(parent, QMessageBox::NoIcon, QStringLiteral("CaixaMensagem"), text);
}

void Dialogs::error(const QString& text, QWidget* parent)
{
    // The adjusted text is both logged and shown, so tests assert on exactly what the user sees.
    const QString shownText = errorText(text);
    record(Kind::Error, shownText);
    if (seam().testMode)
        return;
    runMessageBox(parent, QMessageBox::Critical, QStringLiteral("CaixaErro"), shownText);
}

QString Dialogs::errorText(const QString& text)
{
    // Compares character codes: "Falhou" becomes "Falhou.", while "Falhou.", "Falhou!" and
    // "Falhou)" stay as they are because their last codes are not above that of '.'. Empty text
    // stays empty.
    if (!text.isEmpty() && text.back() > u'.')
        return text + u'.';
    return text;
}

QString Dialogs::saveFileName(QWidget* parent, const QString& caption, const QString& presetPath,
                              const QString& filter, const QString& defaultSuffix)
{
    record(Kind::SaveFile, caption);
    if (const auto queued = takeFileName())
        return withDefaultSuffix(*queued, defaultSuffix);
    if (seam().testMode)
        return {};
    return runFileDialog(parent, QFileDialog::AcceptSave, caption, presetPath, filter,
                         defaultSuffix);
}

QString Dialogs::openFileName(QWidget* parent, const QString& caption, const QString& presetPath,
                              const QString& filter)
{
    record(Kind::OpenFile, caption);
    // Names queued for the open picker come back exactly as queued, with no suffix added.
    if (const auto queued = takeFileName())
        return *queued;
    if (seam().testMode)
        return {};
    return runFileDialog(parent, QFileDialog::AcceptOpen, caption, presetPath, filter, {});
}

QString Dialogs::qtFileFilter(const QString& filter)
{
    // "Descrição|*.a;*.b|Outra|*.c" -> "Descrição (*.a *.b);;Outra (*.c)"
    if (!filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Reads description and pattern pairs; a trailing description without patterns is dropped.
    // "A|*.a;*.b|B" gives "A (*.a *.b)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(u';', u' ');
        entries.append(parts.at(i) + QStringLiteral(" (") + patterns.simplified() + u')');
    }
    return entries.join(QStringLiteral(";;"));
}

void Dialogs::queueAnswer(int answer)
{
    seam().answers.push_back(answer);
}

void Dialogs::queueFileName(const QString& fileName)
{
    seam().fileNames.push_back(fileName);
}

void Dialogs::setTestMode(bool on)
{
    seam().testMode = on;
}

bool Dialogs::testMode()
{
    return seam().testMode;
}

QList<Dialogs::Shown> Dialogs::shown()
{
    return seam().log;
}

QString Dialogs::lastShown(Kind kind)
{
    const auto& log = seam().log;
    // Searches from the newest entry and gives a null string when the kind never appears.
    for (auto it = log.crbegin(); it != log.crend(); ++it) {
        if (it->kind == kind)
            return it->text;
    }
    return {};
}

int Dialogs::pendingAnswers()
{
    return static_cast<int>(seam().answers.size());
}

int Dialogs::pendingFileNames()
{
    return static_cast<int>(seam().fileNames.size());
}

void Dialogs::resetForTest()
{
    auto& s = seam();
    // The main window is left in place as well.
    s.answers.clear();
    s.fileNames.clear();
    s.log.clear();
}
