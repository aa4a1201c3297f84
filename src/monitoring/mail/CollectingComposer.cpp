/*
 * Keeps a message's fields in memory between createMessage() and display(). createMessage() checks
 * the back-end, resets every field and the attachments, and sets m_created. Each other call here
 * checks m_created through requireMessage(), so a call made before any createMessage() throws
 * AppError.
 */
#include "monitoring/mail/CollectingComposer.h"

#include "common/AppError.h"

void CollectingComposer::requireMessage() const
{
    if (!m_created)
        throw AppError(QStringLiteral("Não há mensagem de correio criada."));
}

void CollectingComposer::createMessage()
{
    // The availability check comes first, so an unavailable back-end throws before the previous
    // message's fields are cleared.
    checkAvailable();
    m_html = false;
    m_to.clear();
    m_subject.clear();
    m_body.clear();
    clearAttachments();
    m_created = true;
}

void CollectingComposer::setHtmlBodyFormat()
{
    requireMessage();
    m_html = true;
}

void CollectingComposer::openEditor()
{
    // The mail program opens with the whole message on display().
    requireMessage();
}

void CollectingComposer::addRecipient(const QString& address)
{
    requireMessage();
    m_to << address;
}

void CollectingComposer::setSubject(const QString& subject)
{
    requireMessage();
    m_subject = subject;
}

QString CollectingComposer::htmlBody() const
{
    requireMessage();
    return m_body;
}

void CollectingComposer::setHtmlBody(const QString& html)
{
    requireMessage();
    m_body = html;
}
