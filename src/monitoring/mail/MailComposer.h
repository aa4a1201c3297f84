#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// A desktop mail client that prepares one message for the user to check and
// send. The calls are made in this order for a message: createMessage,
// setHtmlBodyFormat, openEditor, addRecipient, setSubject, htmlBody,
// setHtmlBody, addAttachment, display. Every call throws AppError when the
// client cannot do it.
class MailComposer
{
public:
    virtual ~MailComposer() = default;

    // Starts a new, empty mail message.
    virtual void createMessage() = 0;
    // The message is edited as HTML.
    virtual void setHtmlBodyFormat() = 0;
    // Opens the message's editor and brings it to the front.
    virtual void openEditor() = 0;
    virtual void addRecipient(const QString& address) = 0;
    virtual void setSubject(const QString& subject) = 0;
    // The message's current HTML, with anything the client put into a new
    // message (a signature).
    virtual QString htmlBody() const = 0;
    virtual void setHtmlBody(const QString& html) = 0;
    // Attaches a file by its full path.
    virtual void addAttachment(const QString& path) = 0;
    // Shows the message to the user, who sends it.
    virtual void display() = 0;
};

// The programs the back-ends use; an empty path means not available.
struct MailPrograms
{
    QString thunderbird;         // Thunderbird's program, for its -compose command line
    QString opener;              // opens a draft (.eml) with the desktop's mail handler
    QStringList openerArguments; // put before the draft's path

    // Looks for "thunderbird" and "xdg-open" on PATH.
    static MailPrograms find();
};

// The back-end of the configuration's choice: "thunderbird", "eml", or
// "auto" (the first available of the two, in that order). nullptr when the
// chosen one is not available. Drafts are written to `draftFolder`.
std::unique_ptr<MailComposer>
createMailComposer(const QString& choice, const MailPrograms& programs, const QString& draftFolder);
