#pragma once

#include <QDialog>

#include <memory>

class Dataset;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class Session;

// Sign-in: lists the users of the session scope that may work and checks the
// password typed for the chosen one. Result 6 signed in, 2 cancelled.
class TFEntradaPassword : public QDialog
{
    Q_OBJECT

public:
    TFEntradaPassword(Session& session, QWidget* parent);
    ~TFEntradaPassword() override;

    // Creates the dialog, shows it modally and frees it: the result.
    static int run(Session& session, QWidget* parent);

    QComboBox* CBNomeUtiliz = nullptr;
    QLineEdit* EdPassword = nullptr;
    QLabel* LbVersao = nullptr;
    QLabel* LbHoraData = nullptr;
    QPushButton* BtValidarPassword = nullptr;
    QPushButton* BtCancelar = nullptr;
    QLabel* ImagemBtFechar = nullptr;
    QTimer* TimerRelogio = nullptr;
    std::unique_ptr<Dataset> MSQUtilizadores;

    void BtValidarPasswordClick();
    // The password field shows its "wrong password" state.
    bool passwordRed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setPasswordColour(const QColor& colour);

    Session& m_session;
    bool m_red = false;
};
