/*
 * Declares the window that edits one installation's round setup: data sets on one connection feed
 * the grids of three tab pages, and public load, click and save handlers act on them. The column
 * enums give the view column of each field. The two Save methods take a filled editor dialog and
 * read cIdRegActual to choose between insert and update. The private builders assemble the pages
 * and their grids, and every widget and data set pointer starts as null.
 */
#pragma once

#include "widgets/ChildWindow.h"

class Connection;
class Dataset;
class DatasetModel;
class TFParametrizNomeRd;
class TFParametrizRdPnt;
struct ColumnSpec;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
class QWidget;

// Round configuration of one installation, fixed when the window is created:
// warning states (page 0), checkpoints (page 1), rounds and the checkpoint
// list of each round (page 2).
class TFParametrizRondas : public ChildWindow
{
    Q_OBJECT

public:
    // parent defaults to null; CriarForm builds the window that way.
    explicit TFParametrizRondas(Session& session, QWidget* parent = nullptr);
    ~TFParametrizRondas() override;
    // Returns a new window with no parent, so nothing else holds it once it is returned.
    static TFParametrizRondas* CriarForm(Session& session)
    {
        return new TFParametrizRondas(session);
    }

    // Columns of the grids, counted with the narrow marker column.
    enum EstColumn
    {
        // Every enum here puts its marker column at 0, so the field columns begin at 1.
        EstMarker,
        EstId,
        EstEstado,
        EstAvisos,
        EstEmailAviso,
        // EstEmailPara is 5: the sixth view column, counting the marker.
        EstEmailPara
    };
    enum PRColumn
    {
        PRMarker,
        PRId,
        PREstado,
        PRDescricao
    };
    enum AreasColumn
    {
        AreasMarker,
        AreasNomeId,
        AreasTempo
    };
    enum DispColumn
    {
        DispMarker,
        DispPnt,
        DispDescricao
    };
    enum PntValidColumn
    {
        PntValidMarker,
        PntValidPnt,
        PntValidDescricao,
        // PntValidPos is 3, after the marker, checkpoint and description columns.
        PntValidPos
    };

    // Starts at 0, the value the Save methods read as a new row.
    qint32 cIdRegActual = 0;

    // Data sets, all on the main window's connection.
    Dataset* MSEst = nullptr;
    Dataset* MSPR = nullptr;
    Dataset* MSQNomeRonda = nullptr;
    Dataset* MSQPntValid = nullptr;
    // Idle: a new round entry is written by RoundStore.
    Dataset* MSInsAlt = nullptr;

    // Top panel.
    QFrame* PainelCima = nullptr;
    QLabel* LbGrupo = nullptr;
    QLabel* LbInstalacao = nullptr;
    QPushButton* BtPainelCancelar = nullptr;
    QToolButton* BtFechar = nullptr;
    // Tab widget holding the three pages numbered in the comments below.
    QTabWidget* Pagina = nullptr;

    // Page 0: warning states.
    QWidget* PaginaParRondas = nullptr;
    QLabel* LbAvisos = nullptr;
    QTableView* DBGridEst = nullptr;
    QToolButton* BtPrimeiroRegEst = nullptr;
    QToolButton* BtAnteriorEst = nullptr;
    QToolButton* BtSeguinteEst = nullptr;
    QToolButton* BtUltimoEst = nullptr;
    QToolButton* BtRefrescarEst = nullptr;
    QPushButton* BtAlterarEst = nullptr;

    // Page 1: checkpoints.
    QWidget* PaginaRondas = nullptr;
    QLabel* LbPRonda = nullptr;
    QTableView* DBGridPR = nullptr;
    QPushButton* BtInserirPR = nullptr;
    QPushButton* BtAlterarPR = nullptr;
    QPushButton* BtRemoverPR = nullptr;
    QToolButton* BtPrimeiroRegPR = nullptr;
    QToolButton* BtAnteriorPR = nullptr;
    QToolButton* BtSeguintePR = nullptr;
    QToolButton* BtUltimoPR = nullptr;
    QToolButton* BtRefrescarPR = nullptr;

    // Page 2: rounds.
    QWidget* AdvSmoothTabPage1 = nullptr;
    QLabel* LbAreas = nullptr;
    QLineEdit* EdProcNomeId = nullptr;
    QToolButton* BtProcuraIdRota = nullptr;
    QTableView* DBGridAreas = nullptr;
    QPushButton* BtInserirRId = nullptr;
    QPushButton* BtAlterarRId = nullptr;
    QPushButton* BtRemoverRId = nullptr;
    QToolButton* BtPrimeiroRegRId = nullptr;
    QToolButton* BtAnteriorRId = nullptr;
    QToolButton* BtSeguinteRId = nullptr;
    QToolButton* BtUltimoRId = nullptr;
    QToolButton* BtRefrescarRId = nullptr;
    QFrame* PainelPnts = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* EdPntRDDescLocProc = nullptr;
    QToolButton* BtProcuraPntRdDisp = nullptr;
    QTableView* DBAdvGrid1 = nullptr;
    QLabel* LbPntRonda = nullptr;
    QLabel* LbRondaId = nullptr;
    QTableView* DBAdvGrid2 = nullptr;
    QToolButton* BtInserirPntRonda = nullptr;
    QToolButton* BtApagar = nullptr;
    QToolButton* BtRefrescarPntVisitar = nullptr;

    // Page 0.
    void LoadWarningStates();
    void SeedWarningStates();
    void BtAlterarEstClick();
    // The handler answers through AllowChange whether the move from page FromPage to page ToPage
    // may go ahead.
    void PaginaChanging(int FromPage, int ToPage, bool& AllowChange);

    // Page 1.
    void LoadCheckpoints();
    void BtInserirPRClick();
    void BtAlterarPRClick();
    void BtRemoverPRClick();
    // Writes the checkpoint dialog's values (a new row when cIdRegActual is 0).
    void SaveCheckpoint(const TFParametrizRdPnt& dialog);

    // Page 2.
    void LoadRounds();
    void BtInserirRIdClick();
    void BtAlterarRIdClick();
    void BtRemoverRIdClick();
    // Writes the round dialog's values (a new row when cIdRegActual is 0).
    void SaveRound(const TFParametrizNomeRd& dialog);
    void MSQNomeRondaAfterScroll();
    void LoadAvailableCheckpoints();
    void LoadRoundCheckpoints();
    void BtInserirPntRondaClick();
    void BtApagarClick();
    void DBAdvGrid2ClickCell(int ARow, int ACol);
    void EdProcNomeIdClickBtn();
    void EdPntRDDescLocProcClickBtn();

    void BtFecharClick();

private:
    void buildUi();
    QWidget* buildStatesPage();
    QWidget* buildCheckpointsPage();
    QWidget* buildRoundsPage();
    QTableView* makeGrid(const QString& name, const QString& sourceName, Dataset* dataset,
                         const QList<ColumnSpec>& columns, QWidget* parent);
    Connection& connection() const;
    // Starts at 0, the number the page comments above give the warning-states page.
    int m_page = 0;
};
