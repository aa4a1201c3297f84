/*
 * Finds the mail programs on PATH and picks a back-end from the configured choice.
 * createMailComposer returns nullptr when the chosen back-end's program was not found.
 */
#include "monitoring/mail/MailComposer.h"

#include "monitoring/mail/EmlComposer.h"
#include "monitoring/mail/ThunderbirdComposer.h"

#include <QStandardPaths>

MailPrograms MailPrograms::find()
{
    MailPrograms programs;
    programs.thunderbird = QStandardPaths::findExecutable(QStringLiteral("thunderbird"));
    // openerArguments is left empty, so the opener gets only the draft's path.
    programs.opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return programs;
}

std::unique_ptr<MailComposer>
createMailComposer(const QString& choice, const MailPrograms& programs, const QString& draftFolder)
{
    const bool thunderbird = !programs.thunderbird.isEmpty();
    const bool eml = !programs.opener.isEmpty();
    // "thunderbird" always means Thunderbird, and nullptr when it is missing; any choice other
    // than "eml", such as "auto", also takes Thunderbird when it was found. "eml", or "auto"
    // without Thunderbird, reaches the EML back-end.
    if (choice == u"thunderbird" || (choice != u"eml" && thunderbird))
        return thunderbird ? std::make_unique<ThunderbirdComposer>(programs.thunderbird) : nullptr;
    if (eml)
        return std::make_unique<EmlComposer>(draftFolder, programs.opener,
                                             programs.openerArguments);
    return nullptr;
}
