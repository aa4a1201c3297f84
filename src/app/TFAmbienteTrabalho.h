#pragma once

#include "widgets/ChildWindow.h"

class QToolButton;

// The client's menu: tiles that ask the main window to open other windows.
class TFAmbienteTrabalho : public ChildWindow
{
    Q_OBJECT

public:
    explicit TFAmbienteTrabalho(Session& session, QWidget* parent = nullptr);

    QToolButton* BtGestaoRondas = nullptr;
    QToolButton* BtRelatorios = nullptr;
    QToolButton* BtSaida = nullptr;
    QToolButton* BtParRondas = nullptr;
    QToolButton* BtUtilizadores = nullptr;
    QToolButton* BtParAplicacao = nullptr;
    QToolButton* BtResumo = nullptr;
    QToolButton* BtFechar = nullptr;

signals:
    // A tile's menu code; the main window decides what opens.
    void menuChosen(qint16 code);
    // "saida": the whole program ends.
    void quitChosen();
};
