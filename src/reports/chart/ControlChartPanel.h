#pragma once

#include "reports/chart/ControlChartCounts.h"

#include <QFrame>

class Dataset;
class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QChartView;
class QValueAxis;

// The control chart panel of the monitoring window: a bar per day of the
// last seven, with the number of reads of the installation on that day.
class ControlChartPanel : public QFrame
{
    Q_OBJECT

public:
    // `MSGraf` is the counting query, owned by the window.
    explicit ControlChartPanel(Dataset* counts, QWidget* parent = nullptr);

    // What ticking or clearing the check box does: shows or hides the panel;
    // when shown, counts the seven days up to `today` afresh and redraws. A
    // database error propagates and leaves the panel visible with the
    // previous points.
    void applyCheck(bool checked, const QDate& today, qint32 installationId,
                    const WeekdayText& dayText);

    QSize sizeHint() const override { return {320, 180}; }

    // Replaces the chart's points by the seven days, in order.
    void showDays(const DayWindows& days);

    // The text shown on a bar: no decimals, with thousands separators.
    static QString barLabel(qint32 count);

    QChartView* Grafico = nullptr;
    QBarSeries* series = nullptr;
    QBarSet* realizado = nullptr;
    QBarCategoryAxis* axisX = nullptr;
    QValueAxis* axisY = nullptr;

private:
    Dataset* MSGraf;
};
