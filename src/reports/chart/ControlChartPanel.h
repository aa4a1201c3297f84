#pragma once

#include "reports/chart/ControlChartCounts.h"

#include <QFrame>

#include <functional>
#include <memory>

class Connection;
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
    explicit ControlChartPanel(Connection* connection, QWidget* parent = nullptr);
    ~ControlChartPanel() override;

    // What ticking or clearing the check box does: shows or hides the panel;
    // when shown, counts the seven days afresh and redraws. A database error
    // propagates and leaves the panel visible with the previous points.
    void applyCheck(bool checked, qint32 installationId, const WeekdayText& dayText);

    QSize sizeHint() const override { return {320, 180}; }

    // Replaces the chart's points by the seven days, in order.
    void showDays(const DayWindows& days);

    // The text shown on a bar: no decimals, with thousands separators.
    static QString barLabel(qint32 count);

    // Today's date; tests set another day.
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    QChartView* Grafico = nullptr;
    QBarSeries* series = nullptr;
    QBarSet* realizado = nullptr;
    QBarCategoryAxis* axisX = nullptr;
    QValueAxis* axisY = nullptr;

private:
    std::unique_ptr<class Dataset> MSGraf;
};
