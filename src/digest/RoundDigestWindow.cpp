/*
 * Shows, for one day, the round passes of a scope of installations in three views: a counts grid
 * with one row per installation, a tree of installation, round and pass, and a grid with the reads
 * of the selected pass. LoadDigest builds the scope, turns the day into a wall-clock window and
 * runs DigestQuery::digestAll with the shared typical cache. It then stores the results in
 * m_results and rebuilds the views with fill. Each tree item carries its installation, round and
 * pass indexes into m_results. refOf reads them back, so ShowPassDetail and OpenPass can index
 * m_results directly, and that is why m_results is only ever replaced together with a full refill.
 */
#include "digest/RoundDigestWindow.h"

#include "dates/DateTimeUtil.h"
#include "digest/DigestQuery.h"
#include "digest/TypicalCache.h"
#include "session/Session.h"
#include "widgets/Controls.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/dialogs/ProcessWindows.h"
#include "widgets/Pictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Role on the TreeName column that holds the item's [installation, round, pass] index list; levels
// the item does not stand for are stored as -1.
constexpr int kRefRole = Qt::UserRole + 1;
// Inclusive end of a day's window, paired with midnight in LoadDigest, since loadReads takes reads
// in [start, end].
const QTime kEndOfDay(23, 59, 59, 99);

// Background of a status; the status is always written out too.
QColor statusColour(const QString& status)
{
    // Matched against the status texts as shown in the tree, so a text that matches none of these
    // falls to the last colour.
    if (status == u"completa")
        return QColor(0xc8e6c9);
    if (status == u"demorada")
        return QColor(0xfff3c4);
    if (status == u"suspeita")
        return QColor(0xffd8a8);
    return QColor(0xffcdd2); // incompleta, não realizada, sem ronda
}

// Writes the text and the background together so the two cannot disagree; the foreground is fixed
// to black so the text stays readable on the light backgrounds whatever the palette.
void paintStatus(QTreeWidgetItem* item, const QString& status)
{
    item->setText(RoundDigestWindow::TreeStatus, status);
    item->setBackground(RoundDigestWindow::TreeStatus, statusColour(status));
    item->setForeground(RoundDigestWindow::TreeStatus, QColor(Qt::black));
}

// Read-only grid that selects whole rows, with row numbers hidden; the column count comes from the
// header list.
QTableWidget* table(QWidget* parent, const QString& name, const QStringList& headers)
{
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// Full date and time, used both in the detail label and in the first column of the detail grid.
QString timeText(const QDateTime& t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

} // namespace

// Builds the window and connects its controls but loads nothing; the first load is left to
// CriarForm.
RoundDigestWindow::RoundDigestWindow(Session& session, QWidget* parent)
    : ChildWindow(session, parent)
{
    setObjectName(QStringLiteral("RoundDigestWindow"));
    setWindowTitle(QStringLiteral("Resumo de rondas"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    // The panel's widgets are copied into members because the close buttons and the installation
    // labels are used later.
    const TopPanel top = makeTopPanel();
    LbGrupo = top.LbGrupo;
    LbInstalacao = top.LbInstalacao;
    BtPainelCancelar = top.BtPainelCancelar;
    BtFechar = top.BtFechar;
    root->addWidget(top.PainelCima);

    auto* days = new QHBoxLayout;
    // Same icons, recoloured for the day arrows.
    const auto dayArrow = [](kit::Picture p) {
        p.colour = kit::colour::slate;
        return p;
    };
    BtDiaAnterior =
        kit::iconButton(this, QStringLiteral("BtDiaAnterior"), dayArrow(kit::picture::previous()),
                        QStringLiteral("dia anterior"), 16);
    EdDia = new QDateEdit(this);
    EdDia->setObjectName(QStringLiteral("EdDia"));
    EdDia->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    EdDia->setCalendarPopup(true);
    BtDiaSeguinte =
        kit::iconButton(this, QStringLiteral("BtDiaSeguinte"), dayArrow(kit::picture::next()),
                        QStringLiteral("dia seguinte"), 16);
    BtOntem = new QPushButton(QStringLiteral("Ontem"), this);
    BtOntem->setObjectName(QStringLiteral("BtOntem"));
    BtHoje = new QPushButton(QStringLiteral("Hoje"), this);
    BtHoje->setObjectName(QStringLiteral("BtHoje"));
    CkSoInstalacao = new QCheckBox(QStringLiteral("Só a instalação seleccionada"), this);
    CkSoInstalacao->setObjectName(QStringLiteral("CkSoInstalacao"));
    days->addWidget(new QLabel(QStringLiteral("Dia:"), this));
    days->addWidget(BtDiaAnterior);
    days->addWidget(EdDia);
    days->addWidget(BtDiaSeguinte);
    days->addWidget(BtOntem);
    days->addWidget(BtHoje);
    days->addSpacing(16);
    days->addWidget(CkSoInstalacao);
    days->addStretch();
    root->addLayout(days);

    GridContagens = table(this, QStringLiteral("GridContagens"),
                          {QStringLiteral("Instalação"), QStringLiteral("Passagens"),
                           QStringLiteral("Incompletas"), QStringLiteral("Suspeitas"),
                           QStringLiteral("Demoradas"), QStringLiteral("Não realizadas"),
                           QStringLiteral("Sem ronda")});
    GridContagens->setMaximumHeight(140);
    root->addWidget(GridContagens);

    auto* split = new QSplitter(Qt::Horizontal, this);
    TreePassagens = new QTreeWidget(split);
    TreePassagens->setObjectName(QStringLiteral("TreePassagens"));
    TreePassagens->setColumnCount(TreeColumnCount);
    TreePassagens->setHeaderLabels({QStringLiteral("Instalação / ronda / passagem"),
                                    QStringLiteral("Estado"), QStringLiteral("Duração"),
                                    QStringLiteral("Observações")});
    TreePassagens->setUniformRowHeights(true);
    TreePassagens->header()->resizeSection(TreeName, 300);
    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    LbDetalhe = new QLabel(QStringLiteral("Seleccione uma passagem"), right);
    LbDetalhe->setObjectName(QStringLiteral("LbDetalhe"));
    LbDetalhe->setWordWrap(true);
    GridDetalhe = table(right, QStringLiteral("GridDetalhe"),
                        {QStringLiteral("Data e hora"), QStringLiteral("Ponto de ronda"),
                         QStringLiteral("Percurso"), QStringLiteral("Sinais")});
    rightLayout->addWidget(LbDetalhe);
    rightLayout->addWidget(GridDetalhe);
    split->addWidget(TreePassagens);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    root->addWidget(split, 1);

    takeInstallation(LbInstalacao, LbGrupo);

    // Sets the day quietly and then loads explicitly, so each button press gives exactly one load.
    const auto moveTo = [this](const QDate& d) {
        setDay(d);
        LoadDigest();
    };
    connectGuarded(BtDiaAnterior, &QToolButton::clicked, this,
                   [this, moveTo] { moveTo(day().addDays(-1)); });
    connectGuarded(BtDiaSeguinte, &QToolButton::clicked, this,
                   [this, moveTo] { moveTo(day().addDays(1)); });
    connectGuarded(BtOntem, &QPushButton::clicked, this, [this, moveTo] {
        moveTo(this->session().clock().wallNow().date().addDays(-1));
    });
    connectGuarded(BtHoje, &QPushButton::clicked, this,
                   [this, moveTo] { moveTo(this->session().clock().wallNow().date()); });
    // editingFinished also fires when focus simply leaves the editor; comparing with m_loadedDay
    // skips reloading the day already shown, e.g. tabbing out right after pressing Hoje.
    connectGuarded(EdDia, &QDateEdit::editingFinished, this, [this] {
        if (day() != m_loadedDay)
            LoadDigest();
    });
    connectGuarded(CkSoInstalacao, &QCheckBox::toggled, this, &RoundDigestWindow::LoadDigest);
    connectGuarded(TreePassagens, &QTreeWidget::currentItemChanged, this,
                   &RoundDigestWindow::ShowPassDetail);
    connectGuarded(TreePassagens, &QTreeWidget::itemDoubleClicked, this,
                   [this](QTreeWidgetItem* item, int) { OpenPass(item); });
    // Enter on a pass opens it, as a double-click does.
    auto* open = new QShortcut(QKeySequence(Qt::Key_Return), TreePassagens);
    // Widget context makes Enter act only while the tree has focus, so Enter in the date editor
    // never opens a pass; Key_Enter covers the keypad key.
    open->setContext(Qt::WidgetShortcut);
    auto* openEnter = new QShortcut(QKeySequence(Qt::Key_Enter), TreePassagens);
    openEnter->setContext(Qt::WidgetShortcut);
    for (QShortcut* shortcut : {open, openEnter})
        connectGuarded(shortcut, &QShortcut::activated, this,
                       [this] { OpenPass(TreePassagens->currentItem()); });
    connect(BtPainelCancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(BtFechar, &QToolButton::clicked, this, &QWidget::close);

    // Starts on yesterday; setDay blocks the editor's signals, so this does not trigger a load.
    setDay(this->session().clock().wallNow().date().addDays(-1));
    TreePassagens->setFocus();
}

// The first load runs through guarded, as every connected handler here runs through
// connectGuarded.
RoundDigestWindow* RoundDigestWindow::CriarForm(Session& session)
{
    auto* window = new RoundDigestWindow(session);
    guarded(window, [window] { window->LoadDigest(); });
    return window;
}

QDate RoundDigestWindow::day() const
{
    return EdDia->date();
}

// Signals are blocked so that setting the date never triggers a load by itself; callers decide
// whether to load.
void RoundDigestWindow::setDay(const QDate& d)
{
    const QSignalBlocker quiet(EdDia);
    EdDia->setDate(d);
}

void RoundDigestWindow::LoadDigest()
{
    QList<DigestQuery::InstallationRef> scope;
    if (CkSoInstalacao->isChecked()) {
        // Ticked: only the selected installation, named by its label text; otherwise every
        // installation of the session, in session order.
        scope << DigestQuery::InstallationRef{cIdInstalacaoSel, LbInstalacao->text()};
    } else {
        for (const InstallationRef& inst : std::as_const(session().installations))
            scope << DigestQuery::InstallationRef{inst.id, inst.name};
    }
    // The window runs from the day's midnight to kEndOfDay, both built through wallClock.
    const QDateTime start = wallClock(day(), QTime(0, 0));
    const QDateTime end = wallClock(day(), kEndOfDay);
    const QDateTime now = session().clock().wallNow();
    QList<RoundPasses::InstallationResult> results;
    {
        // The wait window lives only for this block, so it goes away when digestAll returns or
        // throws.
        WaitWindow wait(this);
        results = DigestQuery::digestAll(session().connection(), scope, start, end, now,
                                         &TypicalCache::shared());
    }
    // Only a complete load replaces what is shown.
    m_results = std::move(results);
    // Recorded only after a load succeeds, so if digestAll throws, the old results stay shown and
    // a later edit to the same day tries again.
    m_loadedDay = day();
    fill();
}

// Returns a default Ref for a null item or for data that is not a three-element list.
RoundDigestWindow::Ref RoundDigestWindow::refOf(const QTreeWidgetItem* item)
{
    Ref ref;
    if (!item)
        return ref;
    const QList<QVariant> v = item->data(TreeName, kRefRole).toList();
    if (v.size() == 3) {
        ref.installation = v.at(0).toInt();
        ref.round = v.at(1).toInt();
        ref.pass = v.at(2).toInt();
    }
    return ref;
}

void RoundDigestWindow::fill()
{
    // Blocking the tree's signals keeps clear() from calling ShowPassDetail with indexes into the
    // new m_results; the detail views are reset by hand just below.
    const QSignalBlocker quiet(TreePassagens);
    TreePassagens->clear();
    GridDetalhe->setRowCount(0);
    LbDetalhe->setText(QStringLiteral("Seleccione uma passagem"));
    // One counts row per result, in the same order as m_results, so row i and tree index i are the
    // same installation.
    GridContagens->setRowCount(int(m_results.size()));
    const auto setRef = [](QTreeWidgetItem* item, int i, int r, int p) {
        item->setData(TreeName, kRefRole, QVariantList{i, r, p});
    };
    for (int i = 0; i < m_results.size(); ++i) {
        const RoundPasses::InstallationResult& inst = m_results.at(i);
        // The order matches the columns from CountPasses onwards: passes, incomplete, suspicious,
        // late, not walked, unpatrolled.
        const int counts[] = {inst.passCount(),
                              inst.countOf(RoundPasses::Status::Incomplete),
                              inst.countOf(RoundPasses::Status::Suspicious),
                              inst.countOf(RoundPasses::Status::Late),
                              inst.notWalkedCount(),
                              inst.unpatrolledCount()};
        GridContagens->setItem(i, CountInstallation, new QTableWidgetItem(inst.name));
        for (int c = 0; c < 6; ++c) {
            auto* cell = new QTableWidgetItem(QString::number(counts[c]));
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Every nonzero exception count is shaded red; the pass count at c == 0 never is.
            if (c > 0 && counts[c] > 0)
                cell->setBackground(statusColour(QStringLiteral("incompleta")));
            GridContagens->setItem(i, CountPasses + c, cell);
        }

        auto* instItem = new QTreeWidgetItem(TreePassagens, {inst.name});
        // Installation and round items store -1 for the levels below them, so ShowPassDetail and
        // OpenPass ignore them through the pass < 0 check.
        setRef(instItem, i, -1, -1);
        const int exceptions = inst.exceptionCount();
        instItem->setText(TreeFlags, exceptions == 0
                                         ? QStringLiteral("sem exceções")
                                         : QStringLiteral("%1 exceções").arg(exceptions));
        // With no rounds, this note replaces the exception text just written.
        if (inst.rounds.isEmpty())
            instItem->setText(TreeFlags, QStringLiteral("sem rondas"));
        for (int r = 0; r < inst.rounds.size(); ++r) {
            const RoundPasses::RoundResult& round = inst.rounds.at(r);
            auto* roundItem = new QTreeWidgetItem(instItem, {round.round.name});
            setRef(roundItem, i, r, -1);
            // A round without checkpoints shows only this note: no status, no pass count and no
            // pass items.
            if (round.noCheckpoints) {
                roundItem->setText(TreeFlags, QStringLiteral("ronda sem pontos de ronda"));
                continue;
            }
            if (round.notWalked)
                paintStatus(roundItem, QStringLiteral("não realizada"));
            roundItem->setText(TreeDuration,
                               QStringLiteral("%1 passagens").arg(round.passes.size()));
            QStringList stretches;
            for (const RoundPasses::Stretch& s : round.unpatrolled)
                stretches << s.text();
            roundItem->setText(TreeFlags, stretches.join(QStringLiteral("; ")));
            // "não realizada" takes precedence in the status cell; the unpatrolled stretches are
            // still listed in the flags column.
            if (!stretches.isEmpty() && !round.notWalked)
                paintStatus(roundItem, QStringLiteral("sem ronda"));
            for (int p = 0; p < round.passes.size(); ++p) {
                const RoundPasses::Pass& pass = round.passes.at(p);
                // The label shows only the start and end times, since the whole window is a single
                // day.
                auto* passItem = new QTreeWidgetItem(
                    roundItem,
                    {QStringLiteral("%1 – %2").arg(pass.start.toString(QStringLiteral("HH:mm:ss")),
                                                   pass.end.toString(QStringLiteral("HH:mm:ss")))});
                setRef(passItem, i, r, p);
                paintStatus(passItem, RoundPasses::statusText(pass.status));
                passItem->setText(TreeDuration, pass.durationText());
                passItem->setText(TreeFlags, pass.flagsText());
                passItem->setToolTip(TreeFlags, pass.flagsText());
            }
        }
        instItem->setExpanded(true);
    }
    GridContagens->resizeColumnsToContents();
    // Only the status column is fitted; the name column keeps the 300 px width set in the
    // constructor.
    TreePassagens->resizeColumnToContents(TreeStatus);
}

// Shows the selected pass's reads; installation and round items only reset the label.
void RoundDigestWindow::ShowPassDetail()
{
    GridDetalhe->setRowCount(0);
    const Ref ref = refOf(TreePassagens->currentItem());
    if (ref.pass < 0) {
        LbDetalhe->setText(QStringLiteral("Seleccione uma passagem"));
        return;
    }
    // These indexes were written by fill from the current m_results, so they stay in range until
    // the next refill.
    const RoundPasses::RoundResult& round = m_results.at(ref.installation).rounds.at(ref.round);
    const RoundPasses::Pass& pass = round.passes.at(ref.pass);
    LbDetalhe->setText(QStringLiteral("%1 — %2, %3 a %4 (%5): %6")
                           .arg(m_results.at(ref.installation).name, round.round.name,
                                timeText(pass.start), timeText(pass.end), pass.durationText(),
                                RoundPasses::statusText(pass.status)));
    // The leg that ends at each read.
    QHash<int, const RoundPasses::Leg*> legTo;
    // Keyed by the index in pass.reads where the leg ends; a read with no leg ending at it, such
    // as the first one, gets an empty Percurso cell.
    for (const RoundPasses::Leg& leg : pass.legs)
        legTo.insert(leg.toRead, &leg);
    GridDetalhe->setRowCount(int(pass.reads.size()));
    for (int row = 0; row < pass.reads.size(); ++row) {
        const RoundPasses::PassRead& r = pass.reads.at(row);
        QStringList flags;
        if (r.duplicate)
            flags << QStringLiteral("repetida");
        if (r.outsideList)
            flags << QStringLiteral("fora da lista");
        if (r.inBurst)
            flags << QStringLiteral("rajada");
        QString legText;
        if (const RoundPasses::Leg* leg = legTo.value(row)) {
            // Milliseconds shown as seconds in Portuguese format, e.g. 12345 ms gives "12,345 s".
            legText =
                QLocale(QLocale::Portuguese).toString(double(leg->milliseconds) / 1000.0, 'f', 3) +
                QStringLiteral(" s");
            if (leg->tooFast)
                flags << QStringLiteral("percurso rápido");
        }
        // A warning text wins over the numeric code, and code 0 adds nothing.
        if (!r.warning.isEmpty())
            flags << r.warning;
        else if (r.read.code != 0)
            flags << QStringLiteral("aviso %1").arg(r.read.code);
        const QString cells[] = {timeText(r.read.time), r.read.description, legText,
                                 flags.join(QStringLiteral(", "))};
        for (int c = 0; c < DetailColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Rows with any flag are shaded, except duplicates, which stay unshaded even when they
            // have other flags.
            if (!flags.isEmpty() && !r.duplicate)
                item->setBackground(statusColour(QStringLiteral("suspeita")));
            GridDetalhe->setItem(row, c, item);
        }
    }
    GridDetalhe->resizeColumnsToContents();
}

// Ignores everything but pass items, and emits the installation, the pass's time span and the
// round id for whatever is connected to passOpened.
void RoundDigestWindow::OpenPass(QTreeWidgetItem* item)
{
    const Ref ref = refOf(item);
    if (ref.pass < 0)
        return;
    const RoundPasses::InstallationResult& inst = m_results.at(ref.installation);
    const RoundPasses::RoundResult& round = inst.rounds.at(ref.round);
    const RoundPasses::Pass& pass = round.passes.at(ref.pass);
    emit passOpened(inst.id, inst.name, pass.start, pass.end, round.round.id);
}
