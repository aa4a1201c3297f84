#pragma once

#include "users/UserRules.h"

#include <QDialog>

#include <memory>

class QButtonGroup;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// Holds and checks one user's name, password, e-mail and profile. The window
// that shows it fills it, writes the values only on 6 ("Gravar" after the
// checks) and frees it; "Cancelar" gives 7 and the close box 2.
class TFParUtilizadoresEditar : public QDialog
{
    Q_OBJECT

public:
    explicit TFParUtilizadoresEditar(QWidget* owner = nullptr);
    ~TFParUtilizadoresEditar() override;

    static std::unique_ptr<TFParUtilizadoresEditar> CriarForm(QWidget* owner = nullptr);

    QFrame* AdvPanel2 = nullptr;
    QPushButton* BtGravar = nullptr;
    QPushButton* BtCancelar = nullptr;
    QLineEdit* EdNomeUtilizador = nullptr;
    QToolButton* BtNomeUtilizador = nullptr;
    QLineEdit* EdPassword = nullptr;
    QToolButton* BtPassword = nullptr;
    QLineEdit* EdEmail = nullptr;
    QToolButton* BtEmail = nullptr;
    QGroupBox* RGEstado = nullptr;

    // The profile: the checked item, or, while none is checked (a stored value
    // that is no profile), the value last set, so saving keeps it.
    int estado() const;
    void setEstado(int estado);

    void fill(const UserValues& values);
    UserValues values() const;

    void BtGravarClick();

public slots:
    // The close box and Escape.
    void reject() override;

protected:
    // The focus starts in the name; Enter in a field is "Gravar".
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QButtonGroup* m_estados = nullptr;
    int m_estado = 1;
};
