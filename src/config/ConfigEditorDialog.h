#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// What the four configuration editors share: the top panel AdvPanel2 with
// "Gravar" (result 6 once the values pass) and "Cancelar" (result 7); the
// close box and Escape give 2. It opens with the focus in its first field, and Enter
// in a single-line field is "Gravar". The editor only holds and checks values: the
// window that shows it writes them.
class ConfigEditorDialog : public QDialog
{
    Q_OBJECT

public:
    QFrame* AdvPanel2 = nullptr;
    QPushButton* BtGravar = nullptr;
    QPushButton* BtCancelar = nullptr;
    // Only on the editors that name the installation; null otherwise.
    QLabel* LbInstalacao = nullptr;

    // Validates; on success ends with 6, otherwise shows the message in the
    // OK dialog and stays open.
    void BtGravarClick();
    void reject() override;

    // The first failing check's message, empty when the values pass.
    virtual QString validationMessage() const = 0;

protected:
    // `installationName` null: no installation label.
    ConfigEditorDialog(const QString& caption, const QString& installationName, QWidget* parent);

    // A text field with its clear button beside it, under its caption.
    QLineEdit* addTextField(const QString& caption, const QString& fieldName,
                            const QString& buttonName, int maxLength, QToolButton** button);
    // Body of the dialog, below the top panel and the installation label.
    QWidget* body() const { return m_body; }

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* m_body = nullptr;
};

class QButtonGroup;
class QGroupBox;
class QRadioButton;

// A two-item option group, "Desligado" (0) and "Ligado" (1), side by side;
// its item index is the value the caller stores.
class RadioGroup2 : public QWidget
{
    Q_OBJECT

public:
    RadioGroup2(const QString& objectName, const QString& caption, QWidget* parent);
    int itemIndex() const;
    void setItemIndex(int index);
    QRadioButton* item(int index) const;

private:
    QButtonGroup* m_group = nullptr;
};
