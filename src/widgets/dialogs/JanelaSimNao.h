#pragma once

#include <QDialog>

class QLabel;

// The yes/no dialog of the main window: "SIM" gives 6, "Não" 2. Closing it any other
// way counts as "Não", so callers only ever see 6 or 2.
class JanelaSimNao : public QDialog
{
    Q_OBJECT

public:
    explicit JanelaSimNao(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_message = nullptr;
};
