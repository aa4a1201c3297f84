/*
 * Shows a framed Qt Charts bar chart of daily counts that stays hidden until applyCheck turns it
 * on. The constructor builds the chart, its one bar set and both axes once and keeps pointers to
 * them. applyCheck builds the day windows, fills their counts through the dataset and hands them
 * to showDays. showDays then swaps the bars and category labels in place and fits the value axis
 * to the new counts.
 */
#include "reports/chart/ControlChartPanel.h"

#include "db/Dataset.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLinearGradient>
#include <QLocale>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The user's number format, always with group separators.
QLocale chartLocale()
{
    QLocale locale;
    // Clearing OmitGroupSeparator forces thousands separators even when the default locale would
    // leave them out, so 12345 prints as 12,345 or 12.345.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

ControlChartPanel::ControlChartPanel(Dataset* counts, QWidget* parent)
    : QFrame(parent), MSGraf(counts)
{
    setObjectName(QStringLiteral("PainelGrafCtrl"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setMinimumSize(258, 156);

    auto* chart = new QChart;
    // With localized numbers on, bar labels and axis ticks are formatted through this locale
    // rather than the C locale.
    chart->setLocalizeNumbers(true);
    chart->setLocale(chartLocale());
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    QLinearGradient paper(0, 0, 0, 1);
    // ObjectMode measures the gradient from 0 to 1 across the plot area, so it runs from top to
    // bottom whatever size the panel takes.
    paper.setCoordinateMode(QGradient::ObjectMode);
    paper.setColorAt(0, QColor(0xF4, 0xF8, 0xFC));
    paper.setColorAt(1, QColor(0xD9, 0xE6, 0xF2));
    chart->setPlotAreaBackgroundBrush(paper);
    chart->setPlotAreaBackgroundVisible(true);

    series = new QBarSeries(chart);
    realizado = new QBarSet(QStringLiteral("realizado"));
    realizado->setColor(QColor(0x15, 0x4C, 0xA4));
    realizado->setLabelColor(Qt::white);
    series->append(realizado);
    series->setLabelsVisible(true);
    series->setBarWidth(0.8);
    series->setLabelsAngle(-90);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    // Labels are printed with %g: ten significant digits keep every 32-bit
    // count whole, the chart's locale adds the group separators.
    series->setLabelsFormat(QStringLiteral("@value"));
    series->setLabelsPrecision(10);
    chart->addSeries(series);

    // The panel is small: small print everywhere.
    QFont small = font();
    small.setPixelSize(9);
    realizado->setLabelFont(small);

    axisX = new QBarCategoryAxis(chart);
    QFont tiny = small;
    tiny.setPixelSize(8);
    axisX->setLabelsFont(tiny);
    // Three-letter day names always fit their bar; never cut them to "D...".
    axisX->setTruncateLabels(false);
    axisX->setGridLineVisible(true);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);

    axisY = new QValueAxis(chart);
    axisY->setTitleText(QStringLiteral("nº ptn checados"));
    axisY->setTitleFont(small);
    axisY->setLabelsFont(small);
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    axisY->setGridLineVisible(true);
    // Gives the value axis a valid range before any counts arrive.
    axisY->setRange(0, 1);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);

    Grafico = new QChartView(chart, this);
    Grafico->setObjectName(QStringLiteral("Grafico"));
    Grafico->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(Grafico);

    // The panel starts hidden and appears only when applyCheck is called with checked true.
    hide();
}

void ControlChartPanel::applyCheck(bool checked, const QDate& today, qint32 installationId,
                                   const WeekdayText& dayText)
{
    setVisible(checked);
    // Unticking only hides the panel and runs no query.
    if (!checked)
        return;
    // The windows are built first, their counts are filled in place against the dataset, and only
    // then are they drawn.
    DayWindows days = controlChartDays(today, dayText);
    countControlChartReads(*MSGraf, installationId, days);
    showDays(days);
}

void ControlChartPanel::showDays(const DayWindows& days)
{
    QStringList labels;
    QList<qreal> values;
    for (const DayWindow& w : days) {
        labels << w.dayText;
        values << w.count;
    }
    // The value range follows the counts instead of always starting at zero,
    // with room below the smallest bar so that it still shows.
    const auto [lo, hi] = std::minmax_element(values.cbegin(), values.cend());
    // Example: counts 40 to 100 give span 60, bottom max(0, 40 − 30) = 10 and top 100 + 6 = 106,
    // before nice numbers round them. Equal counts of 5 give span 1, so the range becomes 4.5 to
    // 5.1 rather than an empty one.
    const qreal span = std::max<qreal>(*hi - *lo, 1);
    const qreal bottom = std::max<qreal>(0, *lo - span / 2);

    // Repainting is held off so the chart never shows the empty state between clearing and
    // refilling.
    setUpdatesEnabled(false);
    realizado->remove(0, realizado->count());
    axisX->clear();
    axisX->append(labels);
    // Setting the range from the first label to the last keeps every day on the axis.
    axisX->setRange(labels.first(), labels.last());
    realizado->append(values);
    axisY->setRange(bottom, *hi + span / 10);
    axisY->applyNiceNumbers();
    setUpdatesEnabled(true);
}

QString ControlChartPanel::barLabel(qint32 count)
{
    return chartLocale().toString(count);
}
