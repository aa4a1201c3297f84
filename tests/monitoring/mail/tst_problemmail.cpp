// The problem e-mail: what the e-mail button hands to the mail client, the
// photo file, and the two real back-ends (an .eml draft read back by
// Python's email package, Thunderbird's -compose command line).
#include "TestSupport.h"

#include "common/AppError.h"
#include "common/Folders.h"
#include "monitoring/mail/EmlComposer.h"
#include "monitoring/mail/MailComposer.h"
#include "monitoring/mail/ProblemMail.h"
#include "monitoring/mail/ProblemMailAction.h"
#include "monitoring/mail/ThunderbirdComposer.h"
#include "widgets/dialogs/Dialogs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using testsupport::jpeg;
using testsupport::readFile;

// The opening tag that problemMailParagraph puts in front of every remark; the tests compare whole
// bodies against it.
const QString kParagraphStart =
    QStringLiteral("<p style=\"font: 16px Arial, Helvetica, sans-serif; color: #154CA4;\">");

// Writes a shell script the tests can launch as a mail program, made executable for the owner
// only.
void writeScript(const QString& path, const QString& body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Records every call, keeps a copy of each attachment as it was when attached,
// and can fail at a chosen call.
class RecordingComposer : public MailComposer
{
public:
    // Each entry is either a bare call name or "name:argument", in the order the handler made the
    // calls.
    QStringList calls;
    // A body is already there before the handler writes, so the tests can check that the remark
    // paragraph goes in front of it.
    QString body = QStringLiteral("<p>-- assinatura</p>");
    QList<QByteArray> attached;
    // The call with this name is recorded and then throws AppError, which lets a test fail the
    // client at any step.
    QString failAt;
    QWidget* button = nullptr;
    // True by default, so it stays true when no button is set; display() overwrites it with the
    // button's state at that moment.
    bool buttonEnabledOnDisplay = true;

    void createMessage() override { call(QStringLiteral("createMessage")); }
    void setHtmlBodyFormat() override { call(QStringLiteral("setHtmlBodyFormat")); }
    void openEditor() override { call(QStringLiteral("openEditor")); }
    void addRecipient(const QString& address) override
    {
        call(QStringLiteral("addRecipient"), address);
    }
    void setSubject(const QString& subject) override
    {
        call(QStringLiteral("setSubject"), subject);
    }
    QString htmlBody() const override
    {
        // htmlBody() is const in the interface, but reading the body must still be logged as a
        // call.
        const_cast<RecordingComposer*>(this)->call(QStringLiteral("htmlBody"));
        return body;
    }
    void setHtmlBody(const QString& html) override
    {
        call(QStringLiteral("setHtmlBody"), html);
        body = html;
    }
    void addAttachment(const QString& path) override
    {
        call(QStringLiteral("addAttachment"), path);
        // The bytes are read at attach time, so a later mail that overwrites or removes the photo
        // file does not change what this one recorded.
        attached << readFile(path);
    }
    void display() override
    {
        call(QStringLiteral("display"));
        if (button)
            buttonEnabledOnDisplay = button->isEnabled();
    }

    // Returns the argument of the first call with this name, or a null string when there was none.
    QString argument(const QString& name) const
    {
        for (const QString& c : calls)
            if (c.startsWith(name + u':'))
                return c.mid(name.size() + 1);
        return QString();
    }

private:
    void call(const QString& name, const QString& argument = QString())
    {
        // A null argument gives the bare name. For example, setSubject with an empty subject is
        // stored as "setSubject", and argument() then returns a null string.
        calls << (argument.isNull() ? name : name + u':' + argument);
        // The call is recorded before the throw, so calls.last() names the step that failed.
        if (name == failAt)
            throw AppError(QStringLiteral("falhou ") + name);
    }
};

// A factory handing out one recording composer that the test keeps looking at.
struct Recorder
{
    // last points into kept, and made counts how many times the factory was called.
    RecordingComposer* last = nullptr;
    int made = 0;
    QString failAt;
    QWidget* button = nullptr;
    QList<RecordingComposer*> all;

    MailComposerFactory factory()
    {
        // Each call makes a new recording composer, keeps it in kept and returns a Forward to it.
        // The handler can then destroy what it got while the test still reads last.
        return [this] {
            auto composer = std::make_unique<RecordingComposer>();
            composer->failAt = failAt;
            composer->button = button;
            last = composer.get();
            ++made;
            kept.push_back(std::move(composer));
            // The returned object is a Forward; the recording itself stays owned by kept.
            return std::unique_ptr<MailComposer>(new Forward(last));
        };
    }

private:
    // The handler owns what the factory returns; the recording stays here.
    struct Forward : MailComposer
    {
        explicit Forward(RecordingComposer* c) : target(c) {}
        RecordingComposer* target;
        void createMessage() override { target->createMessage(); }
        void setHtmlBodyFormat() override { target->setHtmlBodyFormat(); }
        void openEditor() override { target->openEditor(); }
        void addRecipient(const QString& a) override { target->addRecipient(a); }
        void setSubject(const QString& s) override { target->setSubject(s); }
        QString htmlBody() const override { return target->htmlBody(); }
        void setHtmlBody(const QString& h) override { target->setHtmlBody(h); }
        void addAttachment(const QString& p) override { target->addAttachment(p); }
        void display() override { target->display(); }
    };
    // Owns every composer made, for as long as the Recorder lives, so last and all earlier ones
    // stay valid after sendProblemMail returns.
    std::vector<std::unique_ptr<RecordingComposer>> kept;
};

// The draft read back by Python's own MIME parser.
QJsonObject parseDraft(const QString& path)
{
    // Parses the draft with the email package's default policy and prints JSON with: the X-Unsent
    // values, the To addresses as bare addr-specs, the subject, the top-level content type, and
    // whether every header byte is ASCII (headers end at the first blank line, CRLF or LF). It
    // also gives the parser's defect count, the text/html part and each attachment's name, type
    // and base64 data.
    static const char* script = R"(
import sys, json, base64, email
from email import policy
raw = open(sys.argv[1], 'rb').read()
msg = email.message_from_bytes(raw, policy=policy.default)
sep = b'\r\n\r\n' if b'\r\n\r\n' in raw else b'\n\n'
head = raw.split(sep, 1)[0]
out = {'unsent': msg.get_all('X-Unsent') or [],
       'to': [a.addr_spec for a in msg['To'].addresses] if msg['To'] else [],
       'subject': str(msg['Subject']),
       'type': msg.get_content_type(),
       'headerAscii': all(b < 128 for b in head),
       'defects': len(msg.defects),
       'html': None, 'attachments': []}
for part in msg.walk():
    if part.is_multipart():
        continue
    if part.get_content_disposition() == 'attachment':
        out['attachments'].append({'name': part.get_filename(), 'type': part.get_content_type(),
                                   'data': base64.b64encode(part.get_payload(decode=True)).decode()})
    elif part.get_content_type() == 'text/html':
        out['html'] = part.get_content()
print(json.dumps(out))
)";
    QProcess python;
    python.start(testsupport::systemPython(),
                 {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // After 30 s, or on a nonzero exit, the error output is logged and an empty object is
    // returned; callers check that with isEmpty.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

class TestProblemMail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void paragraph_data();
    void paragraph();
    void noProblemOnlyTellsSo_data();
    void noProblemOnlyTellsSo();
    void handsTheReadToTheClient_data();
    void handsTheReadToTheClient();
    void callsInOrder();
    void twoMailsOverwriteThePhoto();
    void readWithoutPhotoGetsNoAttachment();
    void failingClientSaysWhereTheDraftIs_data();
    void failingClientSaysWhereTheDraftIs();
    void noMailProgramAtAll();
    void emlDraftReadByPython();
    void emlTwoMailsInARow();
    void thunderbirdCommandLine();
    void backEndChoice_data();
    void backEndChoice();
    void programsFoundOnPath();

private:
    // The test's temporary directory; the program's TEMP folder is a subfolder of it.
    QTemporaryDir m_temp;
    QString m_tempFolder;
    QPushButton* m_button = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    // Parent of the button and the memo, kept for the whole run so that both outlive every test.
    std::unique_ptr<QWidget> m_window;
};

void TestProblemMail::initTestCase()
{
    QVERIFY(m_temp.isValid());
    // A dedicated subfolder becomes TEMP before InitProgramFolders, so problemMailPhotoPath()
    // lands inside it, as the next check confirms.
    m_tempFolder = m_temp.filePath(QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(m_tempFolder));
    qputenv("TEMP", m_tempFolder.toUtf8());
    InitProgramFolders();
    QCOMPARE(problemMailPhotoPath(),
             QDir(m_tempFolder).filePath(QStringLiteral("FotoRondasEmail.jpg")));
    m_window = std::make_unique<QWidget>();
    m_button = new QPushButton(m_window.get());
    // The button and memo get the same object names as the monitoring window's widgets; the memo
    // is hidden and receives the raw remark.
    m_button->setObjectName(QStringLiteral("BtEnvEmail"));
    m_memo = new QPlainTextEdit(m_window.get());
    m_memo->setObjectName(QStringLiteral("MemoCorpoEMail"));
    m_memo->hide();
}

void TestProblemMail::init()
{
    Dialogs::setTestMode(true);
    Dialogs::resetForTest();
    // The photo file is removed before every test so that existence checks only see what the
    // current test wrote, and the button starts enabled.
    QFile::remove(problemMailPhotoPath());
    m_button->setEnabled(true);
}

void TestProblemMail::paragraph_data()
{
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("body");
    QTest::newRow("one line") << QStringLiteral("Porta aberta") << QStringLiteral("Porta aberta");
    // An empty remark still gives the paragraph tags, with nothing between them.
    QTest::newRow("empty") << QString() << QString();
    // Line breaks typed in the remark, with or without carriage returns.
    QTest::newRow("line breaks") << QStringLiteral("linha 1\r\nlinha 2\nfim")
                                 << QStringLiteral("linha 1<BR>linha 2<BR>fim");
    // A remark is text: "<" and "&" must not hide text or become markup.
    QTest::newRow("markup") << QStringLiteral("a < b & c") << QStringLiteral("a &lt; b &amp; c");
    // Double quotes are escaped as well as the angle brackets.
    QTest::newRow("tag") << QStringLiteral("<b>x</b> \"y\"")
                         << QStringLiteral("&lt;b&gt;x&lt;/b&gt; &quot;y&quot;");
    QTest::newRow("portuguese") << QStringLiteral("Extintor não está no sítio")
                                << QStringLiteral("Extintor não está no sítio");
}

void TestProblemMail::paragraph()
{
    QFETCH(QString, remark);
    QFETCH(QString, body);
    QCOMPARE(problemMailParagraph(remark), kParagraphStart + body + QStringLiteral("</p>"));
}

void TestProblemMail::noProblemOnlyTellsSo_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("no problem") << 0;
    // Both codes stand for a read with no problem: 0 for no problem and -1 for no read.
    QTest::newRow("no read") << -1;
}

void TestProblemMail::noProblemOnlyTellsSo()
{
    QFETCH(int, code);
    Recorder recorder;
    ProblemMailRead read{code, QStringLiteral("OK"), QStringLiteral("x@y.pt"),
                         QStringLiteral("obs"), jpeg(QSize(64, 48), Qt::red)};
    sendProblemMail(m_button, m_memo, read, recorder.factory());
    QCOMPARE(Dialogs::shown(),
             (QList<Dialogs::Shown>{
                 {Dialogs::Kind::Message, QStringLiteral("Não tem problema associado!")}}));
    QCOMPARE(recorder.made, 0);
    QVERIFY(!QFile::exists(problemMailPhotoPath()));
    QVERIFY(m_button->isEnabled());
}

void TestProblemMail::handsTheReadToTheClient_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("expectedSubject");
    QTest::addColumn<QString>("expectedAddress");
    QTest::addColumn<QString>("expectedBody");
    // The recipient used when a state has no address, built from its UTF-16 constant.
    const QString placeholder = QString::fromUtf16(kProblemMailPlaceholder);
    QTest::newRow("configured") << QStringLiteral("Porta aberta")
                                << QStringLiteral("seguranca@empresa.pt")
                                << QStringLiteral("Ficou aberta") << QStringLiteral("Porta aberta")
                                << QStringLiteral("seguranca@empresa.pt")
                                << QStringLiteral("Ficou aberta");
    QTest::newRow("no address") << QStringLiteral("Luz fundida") << QString() << QStringLiteral("x")
                                << QStringLiteral("Luz fundida") << placeholder
                                << QStringLiteral("x");
    QTest::newRow("no text") << QString() << QStringLiteral("a@b.pt") << QStringLiteral("x")
                             << QStringLiteral("???") << QStringLiteral("a@b.pt")
                             << QStringLiteral("x");
    // A code that matches no loaded state: no text, no address.
    QTest::newRow("unknown code") << QString() << QString() << QString() << QStringLiteral("???")
                                  << placeholder << QString();
    QTest::newRow("line break") << QStringLiteral("S") << QStringLiteral("a@b.pt")
                                << QStringLiteral("um\ndois") << QStringLiteral("S")
                                << QStringLiteral("a@b.pt") << QStringLiteral("um<BR>dois");
    QTest::newRow("markup") << QStringLiteral("S") << QStringLiteral("a@b.pt")
                            << QStringLiteral("a < b & c") << QStringLiteral("S")
                            << QStringLiteral("a@b.pt") << QStringLiteral("a &lt; b &amp; c");
}

void TestProblemMail::handsTheReadToTheClient()
{
    QFETCH(QString, subject);
    QFETCH(QString, address);
    QFETCH(QString, remark);
    QFETCH(QString, expectedSubject);
    QFETCH(QString, expectedAddress);
    QFETCH(QString, expectedBody);
    Recorder recorder;
    const QByteArray photo = jpeg(QSize(64, 48), Qt::darkGreen);
    // Code 7 is any nonzero code, so the mail is sent.
    sendProblemMail(m_button, m_memo, {7, subject, address, remark, photo}, recorder.factory());

    RecordingComposer& mail = *recorder.last;
    QCOMPARE(mail.argument(QStringLiteral("addRecipient")), expectedAddress);
    QCOMPARE(mail.argument(QStringLiteral("setSubject")), expectedSubject);
    // The remark paragraph comes before what the client already held.
    QCOMPARE(mail.body,
             kParagraphStart + expectedBody + QStringLiteral("</p><p>-- assinatura</p>"));
    // The memo gets the remark as typed; only the mail body is converted to HTML.
    QCOMPARE(m_memo->toPlainText(), remark);
    QCOMPARE(mail.attached, QList<QByteArray>{photo});
    QVERIFY(Dialogs::shown().isEmpty());
    QVERIFY(m_button->isEnabled());
}

void TestProblemMail::callsInOrder()
{
    Recorder recorder;
    recorder.button = m_button;
    sendProblemMail(m_button, m_memo,
                    {3, QStringLiteral("Assunto"), QStringLiteral("a@b.pt"), QStringLiteral("r"),
                     jpeg(QSize(64, 48), Qt::blue)},
                    recorder.factory());
    const QString photo = problemMailPhotoPath();
    // openEditor is called twice: before the recipient, and again after the attachment and just
    // before display. htmlBody is read before setHtmlBody, which puts the remark paragraph in
    // front of the existing signature.
    QCOMPARE(recorder.last->calls,
             (QStringList{QStringLiteral("createMessage"), QStringLiteral("setHtmlBodyFormat"),
                          QStringLiteral("openEditor"), QStringLiteral("addRecipient:a@b.pt"),
                          QStringLiteral("setSubject:Assunto"), QStringLiteral("htmlBody"),
                          QStringLiteral("setHtmlBody:") + kParagraphStart +
                              QStringLiteral("r</p><p>-- assinatura</p>"),
                          QStringLiteral("addAttachment:") + photo, QStringLiteral("openEditor"),
                          QStringLiteral("display")}));
    // Disabled while the client works, enabled afterwards.
    QVERIFY(!recorder.last->buttonEnabledOnDisplay);
    // Re-enabled once the handler has returned.
    QVERIFY(m_button->isEnabled());
}

void TestProblemMail::twoMailsOverwriteThePhoto()
{
    Recorder recorder;
    const QByteArray first = jpeg(QSize(64, 48), Qt::red);
    const QByteArray second = jpeg(QSize(80, 60), Qt::yellow);
    // A null address is allowed; the recording composer does not check recipients.
    sendProblemMail(m_button, m_memo, {3, QStringLiteral("A"), QString(), QString(), first},
                    recorder.factory());
    QCOMPARE(readFile(problemMailPhotoPath()), first);
    sendProblemMail(m_button, m_memo, {4, QStringLiteral("B"), QString(), QString(), second},
                    recorder.factory());
    QCOMPARE(readFile(problemMailPhotoPath()), second);
    QCOMPARE(recorder.made, 2);
    // The second composer attached only the second photo, read from the overwritten file.
    QCOMPARE(recorder.last->attached, QList<QByteArray>{second});
}

void TestProblemMail::readWithoutPhotoGetsNoAttachment()
{
    Recorder recorder;
    sendProblemMail(m_button, m_memo,
                    {3, QStringLiteral("A"), QString(), QString(), jpeg(QSize(64, 48), Qt::red)},
                    recorder.factory());
    // The first mail leaves its photo file behind.
    QVERIFY(QFile::exists(problemMailPhotoPath()));
    // The earlier read's photo must not travel with this one.
    sendProblemMail(m_button, m_memo,
                    {3, QStringLiteral("B"), QString(), QStringLiteral("sem foto"), QByteArray()},
                    recorder.factory());
    QVERIFY(recorder.last->attached.isEmpty());
    QVERIFY(recorder.last->calls.contains(QStringLiteral("display")));
    // A read without a photo removes the old file, so nothing stale can be attached.
    QVERIFY(!QFile::exists(problemMailPhotoPath()));
}

// The one message that a mail button without a working mail program shows, naming the
// draft it kept.
static QString draftNamedIn(const QString& message)
{
    const QString lead = QStringLiteral(
        "Não foi possível abrir um programa de correio. A mensagem ficou gravada em ");
    // Returns the draft path that follows the fixed lead, or an empty string when the message has
    // some other text.
    return message.startsWith(lead) ? message.mid(lead.size()) : QString();
}

void TestProblemMail::failingClientSaysWhereTheDraftIs_data()
{
    QTest::addColumn<QString>("failAt");
    QTest::newRow("create") << QStringLiteral("createMessage");
    QTest::newRow("recipient") << QStringLiteral("addRecipient");
    QTest::newRow("attachment") << QStringLiteral("addAttachment");
    QTest::newRow("display") << QStringLiteral("display");
}

// Catches a mail client failure that shows nothing: the button must say that no mail
// program opened and where the message was kept, with its photo.
void TestProblemMail::failingClientSaysWhereTheDraftIs()
{
    QFETCH(QString, failAt);
    Recorder recorder;
    recorder.failAt = failAt;
    const QByteArray photo = jpeg(QSize(64, 48), Qt::red);
    sendProblemMail(m_button, m_memo, {3, QStringLiteral("A"), QString(), QString(), photo},
                    recorder.factory());
    // The calls stop at the failure; the button comes back.
    QCOMPARE(recorder.last->calls.last().section(u':', 0, 0), failAt);
    QVERIFY(m_button->isEnabled());
    // Exactly one message, the one naming the draft.
    QCOMPARE(Dialogs::shown().size(), 1);
    const QString draft = draftNamedIn(Dialogs::lastShown(Dialogs::Kind::Message));
    QVERIFY2(!draft.isEmpty(), qPrintable(Dialogs::lastShown(Dialogs::Kind::Message)));
    // The kept draft is an .eml file in the program's temp folder, marked unsent, with the subject
    // and the photo's file name inside.
    QVERIFY(draft.startsWith(TempFolder()));
    QVERIFY(draft.endsWith(QStringLiteral(".eml")));
    const QByteArray text = readFile(draft);
    QVERIFY(text.contains("X-Unsent: 1"));
    QVERIFY(text.contains("Subject: A"));
    QVERIFY(text.contains("FotoRondasEmail.jpg"));
    QFile::remove(draft);
}

// Catches a button that does nothing visible on a desktop without any mail program, or
// whose opener cannot be started.
void TestProblemMail::noMailProgramAtAll()
{
    QTemporaryDir drafts;
    // A default MailPrograms has no programs, so "auto" has nothing to start; the handler must
    // still keep a draft in TempFolder and name it.
    const MailPrograms none;
    sendProblemMail(
        m_button, m_memo,
        {3, QStringLiteral("A"), QString(), QStringLiteral("x"), jpeg(QSize(64, 48), Qt::red)},
        [&] { return createMailComposer(QStringLiteral("auto"), none, drafts.path()); });
    QVERIFY(m_button->isEnabled());
    QCOMPARE(Dialogs::shown().size(), 1);
    const QString kept = draftNamedIn(Dialogs::lastShown(Dialogs::Kind::Message));
    QVERIFY(kept.startsWith(TempFolder()));
    QVERIFY(readFile(kept).contains("X-Unsent: 1"));
    QFile::remove(kept);

    // An opener that cannot be started: the draft it wrote is the one named.
    Dialogs::resetForTest();
    sendProblemMail(
        m_button, m_memo,
        {3, QStringLiteral("A"), QString(), QStringLiteral("x"), jpeg(QSize(64, 48), Qt::red)},
        [&] {
            // The opener path does not exist, so starting it fails after the draft was written
            // into drafts; that same file must be the one named.
            return std::make_unique<EmlComposer>(drafts.path(),
                                                 drafts.filePath(QStringLiteral("nao-existe")));
        });
    QVERIFY(m_button->isEnabled());
    QCOMPARE(Dialogs::shown().size(), 1);
    const QString written = draftNamedIn(Dialogs::lastShown(Dialogs::Kind::Message));
    // Absolute paths are compared so that a relative or differently written folder path still
    // matches.
    QCOMPARE(QFileInfo(written).absolutePath(), QDir(drafts.path()).absolutePath());
    QVERIFY(QFile::exists(written));
}

void TestProblemMail::emlDraftReadByPython()
{
    QTemporaryDir drafts;
    const QString opener = drafts.filePath(QStringLiteral("abrir"));
    const QString log = drafts.filePath(QStringLiteral("abertos.log"));
    // The opener appends its arguments as one line to the log, so the test can see how it was
    // started.
    writeScript(opener, QStringLiteral("printf '%s\\n' \"$*\" >> '%1'").arg(log));
    const QByteArray photo = jpeg(QSize(64, 48), Qt::magenta);
    // Non-ASCII letters and an en dash test how the subject header is encoded.
    const QString subject = QStringLiteral("Extintor não está no sítio – verificação");
    const QString remark = QStringLiteral("Visto às 23h\na < b & c");
    // The address has a display name; Python's "to" list holds only the bare address.
    sendProblemMail(m_button, m_memo,
                    {9, subject, QStringLiteral("Segurança <seguranca@empresa.pt>"), remark, photo},
                    [&] {
                        return std::make_unique<EmlComposer>(drafts.path(), opener,
                                                             QStringList{QStringLiteral("--novo")});
                    });
    QVERIFY(Dialogs::shown().isEmpty());
    const QStringList written =
        QDir(drafts.path()).entryList({QStringLiteral("*.eml")}, QDir::Files);
    QCOMPARE(written.size(), 1);
    const QString draft = QDir(drafts.path()).filePath(written.first());
    // The opener was started on the draft.
    QTRY_COMPARE(QString::fromUtf8(readFile(log)), QStringLiteral("--novo ") + draft + u'\n');

    const QJsonObject m = parseDraft(draft);
    QVERIFY(!m.isEmpty());
    // The parser found no structural defects in the draft.
    QCOMPARE(m[u"defects"].toInt(), 0);
    QCOMPARE(m[u"unsent"].toArray(), QJsonArray{QStringLiteral("1")});
    QCOMPARE(m[u"to"].toArray(), QJsonArray{QStringLiteral("seguranca@empresa.pt")});
    QCOMPARE(m[u"subject"].toString(), subject);
    // Portuguese text travels in encoded words, never as raw 8-bit headers.
    QVERIFY(m[u"headerAscii"].toBool());
    QCOMPARE(m[u"type"].toString(), QStringLiteral("multipart/mixed"));
    QCOMPARE(m[u"html"].toString().trimmed(),
             kParagraphStart + QStringLiteral("Visto às 23h<BR>a &lt; b &amp; c</p>"));
    const QJsonArray attachments = m[u"attachments"].toArray();
    QCOMPARE(attachments.size(), 1);
    const QJsonObject a = attachments.at(0).toObject();
    QCOMPARE(a[u"name"].toString(), QStringLiteral("FotoRondasEmail.jpg"));
    QCOMPARE(a[u"type"].toString(), QStringLiteral("image/jpeg"));
    QCOMPARE(QByteArray::fromBase64(a[u"data"].toString().toLatin1()), photo);
}

void TestProblemMail::emlTwoMailsInARow()
{
    QTemporaryDir drafts;
    const QString opener = drafts.filePath(QStringLiteral("abrir"));
    writeScript(opener, QStringLiteral("exit 0"));
    QStringList seen;
    // Two different pictures, so each draft can be matched to its own photo.
    const QByteArray photos[2] = {jpeg(QSize(64, 48), Qt::red), jpeg(QSize(32, 32), Qt::cyan)};
    for (const QByteArray& photo : photos) {
        sendProblemMail(
            m_button, m_memo,
            {5, QStringLiteral("S"), QStringLiteral("a@b.pt"), QStringLiteral("r"), photo},
            [&] { return std::make_unique<EmlComposer>(drafts.path(), opener); });
        // The shared photo path holds the latest read's photo after each mail.
        QCOMPARE(readFile(problemMailPhotoPath()), photo);
        QStringList now = QDir(drafts.path()).entryList({QStringLiteral("*.eml")}, QDir::Files);
        // Drafts seen on earlier passes are removed from the list, leaving exactly the one this
        // mail created.
        for (const QString& old : seen)
            now.removeOne(old);
        QCOMPARE(now.size(), 1);
        seen << now.first();
        // Each draft carries the photo of its own read.
        const QJsonArray attachments =
            parseDraft(QDir(drafts.path()).filePath(now.first()))[u"attachments"].toArray();
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(
            QByteArray::fromBase64(attachments.at(0).toObject()[u"data"].toString().toLatin1()),
            photo);
    }
}

void TestProblemMail::thunderbirdCommandLine()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("thunderbird"));
    const QString log = dir.filePath(QStringLiteral("args.log"));
    // The fake thunderbird writes each argument on its own line, so the test sees the argument
    // list exactly as it was passed.
    writeScript(program,
                QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'").arg(log));
    const QByteArray photo = jpeg(QSize(64, 48), Qt::red);
    // Commas, quotes and '=' in the fields must not cut them short.
    const QString subject = QStringLiteral("Porta 'B', ala=norte");
    sendProblemMail(m_button, m_memo,
                    {3, subject, QStringLiteral("a@b.pt"), QStringLiteral("um, dois\ntrês"), photo},
                    [&] {
                        return createMailComposer(QStringLiteral("thunderbird"),
                                                  MailPrograms{program, {}, {}}, dir.path());
                    });
    QVERIFY(Dialogs::shown().isEmpty());
    // QTRY_VERIFY waits for the program, which runs on its own, to write at least two lines.
    QTRY_VERIFY(QFile::exists(log) && readFile(log).count('\n') >= 2);
    const QStringList args = QString::fromUtf8(readFile(log)).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(args.size(), 2);
    QCOMPARE(args.at(0), QStringLiteral("-compose"));

    // Thunderbird splits at commas and URL-decodes the unquoted values.
    QHash<QString, QString> fields;
    // Splits at every comma and takes the key up to the first '='. A raw comma in a value would
    // make a pair with no '=' and fail the check, so commas must be percent-encoded, while a '='
    // inside a value stays harmless.
    for (const QString& pair : args.at(1).split(u',')) {
        const qsizetype eq = pair.indexOf(u'=');
        QVERIFY(eq > 0);
        fields.insert(pair.left(eq), QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8()));
    }
    QCOMPARE(fields.value(QStringLiteral("to")), QStringLiteral("a@b.pt"));
    QCOMPARE(fields.value(QStringLiteral("subject")), subject);
    QCOMPARE(fields.value(QStringLiteral("format")), QStringLiteral("html"));
    QCOMPARE(fields.value(QStringLiteral("body")),
             kParagraphStart + QStringLiteral("um, dois<BR>três</p>"));
    // The attachment is passed as a file URL pointing at the shared photo path.
    const QUrl attachment(fields.value(QStringLiteral("attachment")));
    QVERIFY(attachment.isLocalFile());
    QCOMPARE(attachment.toLocalFile(), QFileInfo(problemMailPhotoPath()).absoluteFilePath());
    QCOMPARE(readFile(attachment.toLocalFile()), photo);
}

void TestProblemMail::backEndChoice_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("hasThunderbird");
    QTest::addColumn<bool>("hasOpener");
    QTest::addColumn<QString>("expected"); // "thunderbird", "eml" or "none"
    // With both programs found, "auto" prefers Thunderbird.
    QTest::newRow("auto, both") << QStringLiteral("auto") << true << true
                                << QStringLiteral("thunderbird");
    QTest::newRow("auto, opener only")
        << QStringLiteral("auto") << false << true << QStringLiteral("eml");
    QTest::newRow("auto, nothing")
        << QStringLiteral("auto") << false << false << QStringLiteral("none");
    // An explicit "eml" wins even when Thunderbird is there.
    QTest::newRow("eml over thunderbird")
        << QStringLiteral("eml") << true << true << QStringLiteral("eml");
    // An explicit choice whose program is missing gives no composer rather than falling back to
    // another one.
    QTest::newRow("eml, no opener")
        << QStringLiteral("eml") << true << false << QStringLiteral("none");
    QTest::newRow("thunderbird missing")
        << QStringLiteral("thunderbird") << false << true << QStringLiteral("none");
}

void TestProblemMail::backEndChoice()
{
    QFETCH(QString, choice);
    QFETCH(bool, hasThunderbird);
    QFETCH(bool, hasOpener);
    QFETCH(QString, expected);
    MailPrograms programs;
    if (hasThunderbird)
        programs.thunderbird = QStringLiteral("/usr/bin/thunderbird");
    if (hasOpener)
        programs.opener = QStringLiteral("/usr/bin/xdg-open");
    const std::unique_ptr<MailComposer> composer =
        createMailComposer(choice, programs, m_tempFolder);
    QString got = QStringLiteral("none");
    // The concrete type shows which back-end was picked; a null composer stays "none".
    if (dynamic_cast<ThunderbirdComposer*>(composer.get()))
        got = QStringLiteral("thunderbird");
    else if (dynamic_cast<EmlComposer*>(composer.get()))
        got = QStringLiteral("eml");
    QCOMPARE(got, expected);
}

void TestProblemMail::programsFoundOnPath()
{
    QTemporaryDir bin;
    writeScript(bin.filePath(QStringLiteral("thunderbird")), QStringLiteral("exit 0"));
    writeScript(bin.filePath(QStringLiteral("xdg-open")), QStringLiteral("exit 0"));
    const QByteArray path = qgetenv("PATH");
    // The guard restores the caller's PATH even when a QCOMPARE returns early.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    // PATH holds only the temporary bin, so any program found must be one of the two scripts.
    qputenv("PATH", bin.path().toUtf8());
    const MailPrograms found = MailPrograms::find();
    QCOMPARE(found.thunderbird, bin.filePath(QStringLiteral("thunderbird")));
    QCOMPARE(found.opener, bin.filePath(QStringLiteral("xdg-open")));
    // With a PATH that names no real folder, neither program is found.
    qputenv("PATH", QByteArray("/nonexistent"));
    const MailPrograms none = MailPrograms::find();
    QVERIFY(none.thunderbird.isEmpty() && none.opener.isEmpty());
}

QTEST_MAIN(TestProblemMail)
#include "tst_problemmail.moc"
