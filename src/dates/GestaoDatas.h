#pragma once

#include "common/AppError.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// A month or day outside the calendar.
class EDatasInvalidas : public AppError
{
public:
    using AppError::AppError;
};

// DateDiff was asked for a unit it does not know.
class EInvalidPeriod : public AppError
{
public:
    using AppError::AppError;
};

// One date of the (proleptic) Gregorian calendar. Any year is accepted, year 0
// included; after every successful operation FMes is 1..12 and FDia is within
// the month. Callers read the three fields directly.
class TLocData
{
public:
    // Throws EDatasInvalidas for a month or day outside the calendar.
    TLocData(int pAno, int pMes, int pDia);

    // Replaces the date; on EDatasInvalidas the previous date stays.
    void AlterarData(int pAno, int pMes, int pDia);
    void DiaSeguinte();
    void DiaAnterior();
    // A count of zero or below leaves the date as it is.
    void MaisXDias(int NumeroDeDias);
    void MenosXDias(int NumeroDeDias);

    // "2014/10/08"; the year is padded with blanks to four places (" 999/01/05").
    QString AnoMesDiaTxt() const;
    // "08 de outubro de 2014", month name in the user's locale.
    QString DataPorExtenso() const;

    int FMes = 1;
    int FDia = 1;
    int FAno = 1900;

private:
    void SetMonth(int Value);
    void SetDay(int Value);
    bool IsLeapYear() const;
    int DaysInMonth() const;
};

// Period codes of DateDiff.
enum DateDiffPeriod : quint16
{
    DiffSeconds = 1,
    DiffMinutes = 2,
    DiffHours = 3,
    DiffDays = 4,
    DiffWeeks = 5,
    DiffMonths = 6,
    DiffYears = 7,
};

// second - first counted in the unit of `period`, each value split into its
// calendar date and clock time; smaller units are ignored (minutes count from
// hh:mm, so 08:10:59 -> 08:11:00 is one minute). Throws EInvalidPeriod for a
// code outside 1..7, and AppError when the result does not fit in 32 bits.
qint32 DateDiff(quint16 period, const QDateTime& first, const QDateTime& second);
