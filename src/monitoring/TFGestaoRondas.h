#pragma once

#include "monitoring/HistoryQuery.h"
#include "monitoring/mail/ProblemMailAction.h"
#include "monitoring/RoundValidation.h"
#include "reports/ReadPointsReport.h"
#include "widgets/ChildWindow.h"

#include <QDateTime>

#include <array>
#include <functional>

class ControlChartPanel;
class Dataset;
class DatasetModel;
class PhotoView;
class PictureContainer;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStringListModel;
class QTableView;
class QTimeEdit;
class QToolButton;
class ValidationGridModel;

// One warning state of the installation, as the monitoring window keeps it.
using WarningEntry = history::WarningEntry;

// The round monitoring window: the read history of a time window with its
// filters, photo and remark, the installation's rounds, and round validation.
class TFGestaoRondas : public ChildWindow
{
    Q_OBJECT

public:
    explicit TFGestaoRondas(Session& session, QWidget* parent = nullptr);
    ~TFGestaoRondas() override;

    // Builds the window and loads warning states, rounds and today's history. A
    // database error is shown in the error box and leaves the window open.
    static TFGestaoRondas* CriarForm(Session& session, QWidget* owner = nullptr);
    // Opens on an installation of the scope, a time window and a round, with
    // every read of that round listed: where a pass of the round digest is
    // looked at with its photos and remarks.
    static TFGestaoRondas* CriarForm(Session& session, qint32 installationId,
                                     const QString& installationName, const QDateTime& start,
                                     const QDateTime& end, qint32 roundId,
                                     QWidget* owner = nullptr);

    // "Now" of the day buttons and of the initial time window (and of the
    // weekly chart): the session's clock, as a wall-clock value.
    QDateTime Now() const;

    // ---- State ----
    static constexpr int kWarningEntries = 51;
    // Position i is item i of CBTpProblemas; 0..2 stand for "????", "OK", "<> OK".
    std::array<WarningEntry, kWarningEntries> cArrayAvisos;
    enum class WarningField
    {
        Text,
        Address
    };
    // Txt (or EMail) of the first entry whose Id is `code`; empty when none is.
    QString LookupWarning(qint32 code, WarningField field = WarningField::Text) const;
    // Index 1 = Sunday ... 7 = Saturday ("Dom" ... "Sab"); index 0 unused.
    std::array<QString, 8> cDiasSemanaTxt;
    bool cPrimeiraLinha = false;

    // The time window of the history and of validation: date picker + time picker.
    QDateTime timeWindowStart() const;
    QDateTime timeWindowEnd() const;

    // The summary of the last validation shown (empty before the first one); its rows
    // are in the grid.
    const RoundValidation::Result& validationResult() const { return m_validation; }
    qint32 lastValidatedRoundId() const { return m_validatedRoundId; }
    QString lastValidatedRoundName() const { return m_validatedRoundName; }
    ValidationGridModel* validationGrid() const { return m_validationModel; }
    // Whether a validation has been shown, and the time window it covered.
    bool validationRun() const { return m_validationRun; }
    QDateTime validatedPeriodStart() const { return m_validatedStart; }
    QDateTime validatedPeriodEnd() const { return m_validatedEnd; }
    // The period and filters the history list was last loaded with.
    const reports::ReadPointsCover& historyCover() const { return m_historyCover; }
    PictureContainer* ImagensRelatorio = nullptr;

    // ---- Queries ----
    Dataset* MSEst = nullptr;
    Dataset* MSQNomeRonda = nullptr;
    Dataset* MSHIST = nullptr;
    Dataset* MSQPntValid = nullptr;
    Dataset* MSHistValid = nullptr;
    Dataset* MSGraf = nullptr;

    // ---- Controls ----
    QFrame* PainelCima = nullptr;
    QLabel* LbGrupo = nullptr;
    QLabel* LbInstalacao = nullptr;
    QPushButton* BtPainelCancelar = nullptr;
    QToolButton* BtFechar = nullptr;

    QDateEdit* EdDataFiltroInicial = nullptr;
    QTimeEdit* EdHoraFiltroInicial = nullptr;
    QDateEdit* EdDataFiltroFinal = nullptr;
    QTimeEdit* EdHoraFiltroFinal = nullptr;
    QPushButton* BtOntem = nullptr;
    QPushButton* BtHoje = nullptr;
    QToolButton* BtDiaAnterior = nullptr;
    QToolButton* BtDiaSeguinte = nullptr;
    QComboBox* CBOrdenacao = nullptr;
    QComboBox* CBAscDesc = nullptr;
    QLineEdit* EdptRdHistFiltr = nullptr;
    QToolButton* BtProcuraListPnt = nullptr;
    QComboBox* CBTpProblemas = nullptr;
    QComboBox* CBFiltroIdRotaSel = nullptr;
    QToolButton* BtPrimeiroReHist = nullptr;
    QToolButton* BtAnteriorHist = nullptr;
    QToolButton* BtSeguinteHist = nullptr;
    QToolButton* BtUltimoHist = nullptr;
    QToolButton* BtRefrescarHist = nullptr;
    QTableView* DBGridHist = nullptr;
    QLabel* LbRegistos = nullptr;
    PhotoView* FotoCtrl = nullptr;
    QFrame* PainelObs = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* EdObs = nullptr;
    QPushButton* BtEnvEmail = nullptr;
    QPlainTextEdit* MemoCorpoEMail = nullptr;
    QToolButton* BtExpPrinterPntLidos = nullptr;
    QCheckBox* CBGrafControlo = nullptr;
    ControlChartPanel* PainelGrafCtrl = nullptr;

    QTableView* DBGridAreas = nullptr;
    QLineEdit* EdProcNomeId = nullptr;
    QToolButton* AdvGlowButton1 = nullptr;
    QToolButton* BtPrimeiroRegRId = nullptr;
    QToolButton* BtAnteriorRId = nullptr;
    QToolButton* BtSeguinteRId = nullptr;
    QToolButton* BtUltimoRId = nullptr;
    QToolButton* BtRefrescarRId = nullptr;
    QComboBox* CBFiltroValidRota = nullptr;
    QPushButton* BtValidarRonda = nullptr;
    QTableView* SGRel = nullptr;
    QLabel* STHoraIniRonda = nullptr;
    QLabel* STHoraFimRonda = nullptr;
    QLabel* STTempoRonda = nullptr;
    QLabel* LbUltPontoLido = nullptr;
    QLabel* STPntChecagem = nullptr;
    QToolButton* BtExpPrinterValidacao = nullptr;

    // ---- Operations ----
    void LoadWarningStates();
    void LoadRoundList();
    void LoadHistory();
    void ShowReadDetails();
    void ValidateRound();
    // The photo bytes of the current read (empty when none).
    QByteArray currentPhotoBytes() const;

    // ---- Handlers ----
    void BtOntemClick();
    void BtHojeClick();
    void BtDiaAnteriorClick();
    void BtDiaSeguinteClick();
    void EdDataFiltroCloseUp();
    void EdptRdHistFiltrClear();
    void EdProcNomeIdClear();
    void DBGridHistDblClick();
    void MSQNomeRondaAfterScroll();
    void MSHISTAfterScroll();
    void MSHISTCalcFields(Dataset& dataset);
    void BtValidarRondaClick();
    // The mail client of the e-mail button; tests put another one.
    MailComposerFactory mailComposerFactory;
    void BtEnvEmailClick();
    void FotoCtrlDblClick();
    void BtExpPrinterPntLidosClick();
    void BtExpPrinterValidacaoClick();
    void CBGrafControloClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    QWidget* buildHistorySide();
    QWidget* buildRoundSide();
    void connectHandlers();
    void setDay(const QDate& day, bool wholeDay);
    void moveDays(int days);
    void rememberFilter(QLineEdit* edit, QStringListModel* history);
    // Says so when the time window starts after it ends; nothing is loaded then.
    bool periodInverted();
    QWidget* waitParent();

    DatasetModel* m_histModel = nullptr;
    DatasetModel* m_roundModel = nullptr;
    ValidationGridModel* m_validationModel = nullptr;
    QStringListModel* m_histFilterHistory = nullptr;
    QStringListModel* m_roundFilterHistory = nullptr;
    RoundValidation::Result m_validation;
    qint32 m_validatedRoundId = 0;
    bool m_validationRun = false;
    QDateTime m_validatedStart;
    QDateTime m_validatedEnd;
    reports::ReadPointsCover m_historyCover;
    QString m_validatedRoundName;
};
