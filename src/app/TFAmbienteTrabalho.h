#pragma once

#include "app/ChildWindow.h"

class QToolButton;

// The client's menu: tiles that ask the main window to open other windows.
class TFAmbienteTrabalho : public ChildWindow
{
    Q_OBJECT

public:
    explicit TFAmbienteTrabalho(QWidget* parent = nullptr);
    static TFAmbienteTrabalho* CriarForm() { return new TFAmbienteTrabalho; }

    QToolButton* BtGestaoRondas = nullptr;
    QToolButton* BtRelatorios = nullptr;
    QToolButton* BtSaida = nullptr;
    QToolButton* BtParRondas = nullptr;
    QToolButton* BtUtilizadores = nullptr;
    QToolButton* BtParAplicacao = nullptr;
    QToolButton* BtResumo = nullptr;
    QToolButton* BtFechar = nullptr;
};
