#include "monitoring/FilterPattern.h"

#include <QLocale>

QString FilterPattern(const QString& typed, const QLocale& locale)
{
    if (typed.isEmpty())
        return {};
    const QString upper = locale.toUpper(typed);
    // A single character may be two UTF-16 units (outside the basic plane).
    if (typed.size() == 1 || (typed.size() == 2 && typed.at(0).isHighSurrogate()))
        return upper + u'%';
    return u'%' + upper + u'%';
}
