#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The question window: the lines of the question over "Não" (7) and "Sim" (6). It
// frees itself when closed, so each question creates a new one; closing it any other
// way (Escape) gives 0.
class TFJanelaPerguntaSimNao : public QDialog
{
    Q_OBJECT

public:
    explicit TFJanelaPerguntaSimNao(QWidget* parent = nullptr);

    void addLine(const QString& line);

    QPlainTextEdit* Msg = nullptr;
    QPushButton* BtNao = nullptr;
    QPushButton* BtSim = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
