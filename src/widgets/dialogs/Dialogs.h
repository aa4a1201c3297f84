#pragma once

#include "widgets/dialogs/ModalResult.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// Every message, question and file picker of the client goes through here, so that a
// test can answer them. Outside test mode the real modal windows are shown; a queued
// answer or file name, when one is waiting, is taken instead of showing the window.
//
// `parent` is optional everywhere: by default a dialog belongs to the topmost modal
// window, else the main window, and is centred on the main window.
class Dialogs
{
public:
    // What a call showed, for tests to assert on.
    enum class Kind
    {
        Ok,
        SimNao,
        Pergunta,
        Message,
        Error,
        SaveFile,
        OpenFile
    };
    struct Shown
    {
        Kind kind;
        QString text; // the message; the lines of a question joined by '\n'; a picker's caption
        bool operator==(const Shown&) const = default;
    };

    // The main window, on which the windows are centred and to which they belong.
    static void setMainWindow(QWidget* mainWindow);
    static QWidget* mainWindow();

    // "   Velmora  - Facility Management": title of JanelaOK and JanelaSimNao.
    static QString dialogTitle();
    // "Zeruza Ravadu": title of the plain message box and the error box.
    static QString applicationTitle();

    // JanelaOK; returns when "OK" is pressed.
    static void ok(const QString& text, QWidget* parent = nullptr);
    // JanelaSimNao: 6 for "SIM", 2 for "Não" (and for any other way of closing it).
    static int simNao(const QString& question, QWidget* parent = nullptr);
    // TFJanelaPerguntaSimNao with the lines in order: 6 "Sim", 7 "Não", 0 otherwise.
    static int pergunta(const QStringList& lines, QWidget* parent = nullptr);
    // The plain message box.
    static void message(const QString& text, QWidget* parent = nullptr);
    // The error box, showing errorText(text).
    static void error(const QString& text, QWidget* parent = nullptr);
    // A full stop is appended when the last character's code is above that of '.', so
    // messages ending in '.', a blank or other punctuation below it stay as they are.
    static QString errorText(const QString& text);

    // File pickers; an empty result means cancelled. `presetPath` is a folder or a full
    // file path (the file is then preselected). `filter` takes Qt's form
    // ("Livro (*.xlsx)") or the pipe form "xlsx|*.xlsx". A name typed without a suffix
    // gets `defaultSuffix` (given without the dot). The save picker does not ask about
    // replacing an existing file: the callers decide that themselves.
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& presetPath,
                                const QString& filter, const QString& defaultSuffix);
    static QString openFileName(QWidget* parent, const QString& caption, const QString& presetPath,
                                const QString& filter);
    // Converts the pipe form of a filter to Qt's; Qt's form is returned unchanged.
    static QString qtFileFilter(const QString& filter);

    // ---- Test seam ----
    // Next answer of simNao/pergunta, FIFO. simNao maps anything but 6 to 2; pergunta
    // maps anything but 6 and 7 to 0. ok/message/error take no answer.
    static void queueAnswer(int answer);
    // Next result of saveFileName/openFileName, FIFO; an empty name means cancelled. A
    // queued name without a suffix gets the default suffix, as the real picker does.
    static void queueFileName(const QString& fileName);
    // In test mode a call with nothing queued does not block: ok/message/error return
    // at once, simNao gives 2, pergunta 7, the pickers an empty name.
    static void setTestMode(bool on);
    static bool testMode();
    // Everything shown (or answered from the queues) since the last reset, oldest first.
    static QList<Shown> shown();
    // Text of the most recent entry of `kind`, or a null string.
    static QString lastShown(Kind kind);
    static int pendingAnswers();
    static int pendingFileNames();
    // Clears both queues and the log; the test mode stays as it is.
    static void resetForTest();
};
