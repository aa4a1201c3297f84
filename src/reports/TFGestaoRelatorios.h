#pragma once

#include "reports/WeeklyAnalysis.h"
#include "widgets/ChildWindow.h"

#include <array>

class Dataset;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

// The reports window: the four-week analysis of the reads and warnings of the
// installation selected when the window was opened.
class TFGestaoRelatorios : public ChildWindow
{
    Q_OBJECT

public:
    explicit TFGestaoRelatorios(Session& session, QWidget* parent = nullptr);
    ~TFGestaoRelatorios() override;
    static TFGestaoRelatorios* CriarForm(Session& session)
    {
        return new TFGestaoRelatorios(session);
    }

    QFrame* PainelCima = nullptr;
    QLabel* LbGrupo = nullptr;
    QLabel* LbInstalacao = nullptr;
    QToolButton* BtFechar = nullptr;
    QPushButton* BtPainelCancelar = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QToolButton* BtAnaliseSemanalEst = nullptr;
    Dataset* MSEst = nullptr;

    // The warning states, loaded once when the window opens.
    std::array<reports::WarningEntry, reports::weekly::EntryCount> cArrayAvisos{};
    int cTotalEstados = 0;
    std::array<QString, 7> cDiasSemanaTxt;

    void BtAnaliseSemanalEstClick();
    void BtPainelCancelarClick();

private:
    void loadWarningStates();
};
