#include "dates/GestaoDatas.h"

#include <QLocale>

#include <limits>

namespace {

// Days in 400 Gregorian years: the leap-year rule repeats with that period, so
// adding 400 years to any date moves it exactly this many days.
constexpr int kDaysIn400Years = 146097;

} // namespace

TLocData::TLocData(int pAno, int pMes, int pDia)
{
    AlterarData(pAno, pMes, pDia);
}

void TLocData::AlterarData(int pAno, int pMes, int pDia)
{
    const int oldAno = FAno;
    const int oldMes = FMes;
    try {
        FAno = pAno;
        SetMonth(pMes);
        SetDay(pDia);
    } catch (const EDatasInvalidas&) {
        // The day is only stored after both checks passed, so putting back
        // year and month restores the whole date.
        FAno = oldAno;
        FMes = oldMes;
        throw;
    }
}

void TLocData::DiaSeguinte()
{
    if (FDia < DaysInMonth()) {
        ++FDia;
        return;
    }
    FDia = 1;
    if (FMes >= 12) {
        FMes = 1;
        ++FAno;
    } else {
        ++FMes;
    }
}

void TLocData::DiaAnterior()
{
    if (FDia > 1) {
        --FDia;
        return;
    }
    if (FMes > 1) {
        --FMes;
    } else {
        FMes = 12;
        --FAno;
    }
    FDia = DaysInMonth();
}

void TLocData::MaisXDias(int NumeroDeDias)
{
    // Whole 400-year cycles first so that a large count does not step
    // millions of times; the rest goes day by day.
    if (NumeroDeDias >= kDaysIn400Years) {
        FAno += (NumeroDeDias / kDaysIn400Years) * 400;
        NumeroDeDias %= kDaysIn400Years;
    }
    for (int i = 0; i < NumeroDeDias; ++i)
        DiaSeguinte();
}

void TLocData::MenosXDias(int NumeroDeDias)
{
    if (NumeroDeDias >= kDaysIn400Years) {
        FAno -= (NumeroDeDias / kDaysIn400Years) * 400;
        NumeroDeDias %= kDaysIn400Years;
    }
    for (int i = 0; i < NumeroDeDias; ++i)
        DiaAnterior();
}

QString TLocData::AnoMesDiaTxt() const
{
    return QString::asprintf("%4d/%.2d/%.2d", FAno, FMes, FDia);
}

QString TLocData::DataPorExtenso() const
{
    const QString month = QLocale::system().monthName(FMes, QLocale::LongFormat);
    return QString::asprintf("%.2d de ", FDia) + month + QString::asprintf(" de %4d", FAno);
}

void TLocData::SetMonth(int Value)
{
    if (Value < 1 || Value > 12)
        throw EDatasInvalidas(QStringLiteral("Mes Inválido..."));
    FMes = Value;
}

void TLocData::SetDay(int Value)
{
    if (Value < 1 || Value > DaysInMonth())
        throw EDatasInvalidas(QStringLiteral("Dia Inválido..."));
    FDia = Value;
}

bool TLocData::IsLeapYear() const
{
    if (FAno % 4 != 0)
        return false;
    if (FAno % 100 != 0)
        return true;
    return FAno % 400 == 0;
}

int TLocData::DaysInMonth() const
{
    switch (FMes) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return IsLeapYear() ? 29 : 28;
    default:
        return 0;
    }
}

qint32 DateDiff(quint16 period, const QDateTime& first, const QDateTime& second)
{
    const QDate d1 = first.date();
    const QDate d2 = second.date();
    const QTime t1 = first.time();
    const QTime t2 = second.time();
    const qint64 dDays = d2.toJulianDay() - d1.toJulianDay();
    const qint64 dHour = t2.hour() - t1.hour();
    const qint64 dMinute = t2.minute() - t1.minute();
    const qint64 dSecond = t2.second() - t1.second();
    const qint64 dYear = qint64(d2.year()) - d1.year();
    const qint64 dMonth = d2.month() - d1.month();

    qint64 result = 0;
    switch (period) {
    case DiffSeconds:
        result = dDays * 86400 + dHour * 3600 + dMinute * 60 + dSecond;
        break;
    case DiffMinutes:
        result = dDays * 1440 + dHour * 60 + dMinute;
        break;
    case DiffHours:
        result = dDays * 24 + dHour;
        break;
    case DiffDays:
        result = dDays;
        break;
    case DiffWeeks:
        result = dDays / 7; // truncates toward zero
        break;
    case DiffMonths:
        result = dYear * 12 + dMonth;
        break;
    case DiffYears:
        result = dYear;
        break;
    default:
        throw EInvalidPeriod(QStringLiteral("Invalid Period Assigned To DateDiff"));
    }
    // Computed wide so that a long span is refused instead of wrapping round
    // to a wrong number.
    if (result < std::numeric_limits<qint32>::min() || result > std::numeric_limits<qint32>::max())
        throw AppError(QStringLiteral("Intervalo de datas demasiado grande para DateDiff"));
    return qint32(result);
}
