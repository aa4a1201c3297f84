#pragma once

#include "digest/RoundPasses.h"
#include "widgets/ChildWindow.h"

#include <QDate>
#include <QList>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Resumo de rondas": for one day, every installation of the scope (or only
// the one selected in the main window), each round and each of its passes
// with its status, the rounds not walked and the stretches without a pass.
// Selecting a pass shows its reads and legs; double-clicking it opens the
// monitoring window on that pass.
class RoundDigestWindow : public ChildWindow
{
    Q_OBJECT

public:
    explicit RoundDigestWindow(Session& session, QWidget* parent = nullptr);
    // Builds the window and loads yesterday's digest (the morning question).
    static RoundDigestWindow* CriarForm(Session& session);

    // Columns of the counts table.
    enum CountColumn
    {
        CountInstallation = 0,
        CountPasses,
        CountIncomplete,
        CountSuspicious,
        CountLate,
        CountNotWalked,
        CountUnpatrolled,
        CountColumnCount
    };
    // Columns of the tree.
    enum TreeColumn
    {
        TreeName = 0,
        TreeStatus,
        TreeDuration,
        TreeFlags,
        TreeColumnCount
    };
    // Columns of the pass detail.
    enum DetailColumn
    {
        DetailTime = 0,
        DetailCheckpoint,
        DetailLeg,
        DetailFlags,
        DetailColumnCount
    };

    QLabel* LbGrupo = nullptr;
    QLabel* LbInstalacao = nullptr;
    QPushButton* BtPainelCancelar = nullptr;
    QToolButton* BtFechar = nullptr;
    QToolButton* BtDiaAnterior = nullptr;
    QDateEdit* EdDia = nullptr;
    QToolButton* BtDiaSeguinte = nullptr;
    QPushButton* BtOntem = nullptr;
    QPushButton* BtHoje = nullptr;
    QCheckBox* CkSoInstalacao = nullptr;
    QTableWidget* GridContagens = nullptr;
    QTreeWidget* TreePassagens = nullptr;
    QTableWidget* GridDetalhe = nullptr;
    QLabel* LbDetalhe = nullptr;

    // The day shown and what was found for it.
    QDate day() const;
    const QList<RoundPasses::InstallationResult>& results() const { return m_results; }

    void setDay(const QDate& day);
    void LoadDigest();
    void ShowPassDetail();
    void OpenPass(QTreeWidgetItem* item);

signals:
    // A pass to look at in the monitoring window: its installation, its time
    // window and its round.
    void passOpened(qint32 installationId, const QString& installationName, const QDateTime& start,
                    const QDateTime& end, qint32 roundId);

private:
    struct Ref
    {
        int installation = -1;
        int round = -1;
        int pass = -1;
    };
    static Ref refOf(const QTreeWidgetItem* item);
    void fill();

    QList<RoundPasses::InstallationResult> m_results;
    QDate m_loadedDay;
};
