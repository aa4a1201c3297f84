#pragma once

#include "db/AppConfig.h"
#include "users/UserRules.h"
#include "widgets/ChildWindow.h"

#include <memory>

class Connection;
class Dataset;
class DatasetModel;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

// Administration of the users of the group or installation that the client
// controls: an administrator adds, alters and removes them; anybody else sees
// and alters only his own record, never his profile.
class TFParUtilizadores : public ChildWindow
{
    Q_OBJECT

public:
    // Columns of the grid DBGrid.
    enum Column
    {
        ColMarcador,
        ColId,
        ColPerfil,
        ColNome,
        ColEntrada,
        ColEmail,
    };

    explicit TFParUtilizadores(Session& session, QWidget* parent = nullptr);
    ~TFParUtilizadores() override;
    static TFParUtilizadores* CriarForm(Session& session) { return new TFParUtilizadores(session); }

    // The user being altered or just created; 0 while a new one is entered.
    qint32 cIdRegActual = 0;

    QFrame* PainelCima = nullptr;
    QLabel* LbGrupo = nullptr;
    QLabel* LbInstalacao = nullptr;
    QPushButton* BtPainelCancelar = nullptr;
    QToolButton* BtFechar = nullptr;
    QLineEdit* EdProcuraUT = nullptr;
    QComboBox* CBOrdenacao = nullptr;
    QComboBox* CBAscDesc = nullptr;
    QTableView* DBGrid = nullptr;
    DatasetModel* DSUtilizadores = nullptr;
    QPushButton* BtInserir = nullptr;
    QPushButton* BtAlterar = nullptr;
    QPushButton* BtRemover = nullptr;
    QToolButton* BtNavInicio = nullptr;
    QToolButton* BtNavAnterior = nullptr;
    QToolButton* BtNavSeguinte = nullptr;
    QToolButton* BtNavUltimo = nullptr;
    QToolButton* BtRefrescar = nullptr;

    std::unique_ptr<Dataset> MSQueryUtilizadores;

    void LoadUsers();
    void BtInserirClick();
    void BtAlterarClick();
    void SaveUser(const UserValues& values);
    void BtRemoverClick();
    void MSQueryUtilizadoresCalcFields(Dataset& dataset);
    void BtNavInicioClick();
    void BtNavAnteriorClick();
    void BtNavSeguinteClick();
    void BtNavUltimoClick();
    void BtRefrescarClick();
    void EdProcuraUTClickBtn();
    void BtFecharClick();

private:
    void buildUi();
    void addUser(const UserValues& values);
    void alterUser(const UserValues& values);
    // Runs the editor filled with `values`; true when it ended with "Gravar".
    bool runEditor(UserValues& values);
    Connection& connection() const;
    bool groupScope() const;
    // The group, or the installation chosen, whose users the window lists.
    SessionScope scope() const;
    bool administrator() const;
};
