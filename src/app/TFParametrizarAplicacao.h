/*
 * Declares a ChildWindow built on a Session whose widgets are public pointers, null until created:
 * a database-name line edit with its tool button, a close button, the panel's save and cancel
 * buttons, and a public save handler.
 */
#pragma once

#include "widgets/ChildWindow.h"

class QLineEdit;
class QPushButton;
class QToolButton;

// Application settings: the database name of the configuration file.
class TFParametrizarAplicacao : public ChildWindow
{
    Q_OBJECT

public:
    explicit TFParametrizarAplicacao(Session& session, QWidget* parent = nullptr);

    QPushButton* BtPainelCancelar = nullptr;
    QPushButton* BtPainelGravar = nullptr;
    QToolButton* BtFechar = nullptr;
    QLineEdit* EdNomeBaseDados = nullptr;
    QToolButton* BtNomeBaseDados = nullptr;

    void BtPainelGravarClick();
};
