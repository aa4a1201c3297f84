/*
 * Lists in a grid the users of the session's group or chosen installation, and lets them be
 * searched, sorted, added, altered and removed. MSQueryUtilizadores holds the rows and computes
 * the AuxEstado profile text for each row through its calc-field callback. DatasetModel shows the
 * rows in DBGrid, and each search and sort control reloads them through LoadUsers and
 * UserStore::openList. Inserting and altering both pass through runEditor and SaveUser, where
 * cIdRegActual picks adding (0) or altering; afterwards the list is refreshed and positioned on
 * that user. Users who are not managers see only their own row and cannot insert or remove.
 */
#include "users/TFParUtilizadores.h"

#include "common/AppError.h"
#include "common/Logging.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/DatasetModel.h"
#include "session/Session.h"
#include "users/TFParUtilizadoresEditar.h"
#include "users/UserStore.h"
#include "widgets/Controls.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/dialogs/ModalResult.h"
#include "widgets/GridFit.h"
#include "widgets/Pictures.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Field names shared by the queries, the grid columns and the editor values.
const QString kIdRegUtiliz = QStringLiteral("IdRegUtiliz");
const QString kNomeUtilizador = QStringLiteral("NomeUtilizador");
const QString kPassword = QStringLiteral("Password");
const QString kEMail = QStringLiteral("EMail");
const QString kEstado = QStringLiteral("Estado");
const QString kAuxEstado = QStringLiteral("AuxEstado");

} // namespace

TFParUtilizadores::TFParUtilizadores(Session& session, QWidget* parent)
    : ChildWindow(session, parent)
{
    setObjectName(QStringLiteral("TFParUtilizadores"));
    setWindowTitle(QStringLiteral("Parametrizar utilizadores"));
    cIdRegActual = 0;

    MSQueryUtilizadores = std::make_unique<Dataset>(&session.connection());
    // The calc field is declared before any query opens and before the grid column refers to it.
    MSQueryUtilizadores->addCalcField(kAuxEstado);
    MSQueryUtilizadores->setOnCalcFields(
        [this](Dataset& dataset) { MSQueryUtilizadoresCalcFields(dataset); });

    // The model built here takes MSQueryUtilizadores' pointer, so the data set must already exist.
    buildUi();
    // Fixed once from session.manager; the click handlers check again.
    BtInserir->setEnabled(administrator());
    BtRemover->setEnabled(administrator());
    takeInstallation(LbInstalacao, LbGrupo);

    // Connected after the lists got their items, so creation loads once.
    connectGuarded(EdProcuraUT, &QLineEdit::textChanged, this, &TFParUtilizadores::LoadUsers);
    // Enter searches again too: the list may have changed since the last keystroke.
    connectGuarded(EdProcuraUT, &QLineEdit::returnPressed, this, &TFParUtilizadores::LoadUsers);
    // Changing the sort field or the direction reloads the list with the new order.
    connectGuarded(CBOrdenacao, &QComboBox::currentIndexChanged, this,
                   &TFParUtilizadores::LoadUsers);
    connectGuarded(CBAscDesc, &QComboBox::currentIndexChanged, this, &TFParUtilizadores::LoadUsers);
    connectGuarded(BtInserir, &QPushButton::clicked, this, &TFParUtilizadores::BtInserirClick);
    connectGuarded(BtAlterar, &QPushButton::clicked, this, &TFParUtilizadores::BtAlterarClick);
    // A double-click edits the current row, as the button does.
    connectGuarded(DBGrid, &QTableView::doubleClicked, this, &TFParUtilizadores::BtAlterarClick);
    connectGuarded(BtRemover, &QPushButton::clicked, this, &TFParUtilizadores::BtRemoverClick);
    connectGuarded(BtNavInicio, &QToolButton::clicked, this, &TFParUtilizadores::BtNavInicioClick);
    connectGuarded(BtNavAnterior, &QToolButton::clicked, this,
                   &TFParUtilizadores::BtNavAnteriorClick);
    connectGuarded(BtNavSeguinte, &QToolButton::clicked, this,
                   &TFParUtilizadores::BtNavSeguinteClick);
    connectGuarded(BtNavUltimo, &QToolButton::clicked, this, &TFParUtilizadores::BtNavUltimoClick);
    connectGuarded(BtRefrescar, &QToolButton::clicked, this, &TFParUtilizadores::BtRefrescarClick);
    connect(BtPainelCancelar, &QPushButton::clicked, this, &TFParUtilizadores::BtFecharClick);
    connect(BtFechar, &QToolButton::clicked, this, &TFParUtilizadores::BtFecharClick);

    // A failed load leaves an empty list and a window that can refresh.
    guarded(this, [this] { LoadUsers(); });
}

TFParUtilizadores::~TFParUtilizadores()
{
    // The grid and its model read the user list: they go before the data set
    // that holds it (a member, freed before the window's children).
    delete DBGrid;
    delete DSUtilizadores;
}

void TFParUtilizadores::buildUi()
{
    auto* root = new QVBoxLayout(this);

    const TopPanel topPanel = makeTopPanel();
    PainelCima = topPanel.PainelCima;
    LbGrupo = topPanel.LbGrupo;
    LbInstalacao = topPanel.LbInstalacao;
    BtPainelCancelar = topPanel.BtPainelCancelar;
    BtFechar = topPanel.BtFechar;
    root->addWidget(PainelCima);

    auto* tools = new QHBoxLayout;
    BtInserir = new QPushButton(QStringLiteral("inserir"), this);
    BtInserir->setObjectName(QStringLiteral("BtInserir"));
    BtAlterar = new QPushButton(QStringLiteral("alterar/visualizar"), this);
    BtAlterar->setObjectName(QStringLiteral("BtAlterar"));
    BtRemover = new QPushButton(QStringLiteral("remover"), this);
    BtRemover->setObjectName(QStringLiteral("BtRemover"));
    tools->addWidget(BtInserir);
    tools->addWidget(BtAlterar);
    tools->addWidget(BtRemover);
    tools->addSpacing(16);
    kit::navigationBar(this, tools,
                       {&BtNavInicio, &BtNavAnterior, &BtNavSeguinte, &BtNavUltimo, &BtRefrescar},
                       {QStringLiteral("BtNavInicio"), QStringLiteral("BtNavAnterior"),
                        QStringLiteral("BtNavSeguinte"), QStringLiteral("BtNavUltimo"),
                        QStringLiteral("BtRefrescar")},
                       kit::colour::blue);
    tools->addSpacing(16);

    EdProcuraUT = new QLineEdit(this);
    EdProcuraUT->setObjectName(QStringLiteral("EdProcuraUT"));
    EdProcuraUT->setMaxLength(100);
    EdProcuraUT->setPlaceholderText(QStringLiteral("???"));
    EdProcuraUT->setMinimumWidth(200);
    QAction* clear =
        kit::clearAction(EdProcuraUT, QStringLiteral("EdProcuraUTBtn"), QStringLiteral("\u232B"));
    connect(clear, &QAction::triggered, this, [this] { EdProcuraUTClickBtn(); });
    CBOrdenacao = new QComboBox(this);
    CBOrdenacao->setObjectName(QStringLiteral("CBOrdenacao"));
    CBOrdenacao->addItems({QStringLiteral("nome"), QStringLiteral("id")});
    CBOrdenacao->setCurrentIndex(0);
    CBAscDesc = new QComboBox(this);
    CBAscDesc->setObjectName(QStringLiteral("CBAscDesc"));
    CBAscDesc->addItems({QStringLiteral("Ascendente"), QStringLiteral("Descendente")});
    CBAscDesc->setCurrentIndex(0);
    tools->addWidget(EdProcuraUT);
    tools->addWidget(CBOrdenacao);
    tools->addWidget(CBAscDesc);
    tools->addStretch();
    root->addLayout(tools);

    DBGrid = new QTableView(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->verticalHeader()->hide();
    // The list is indexed by Column, so the entries must follow the enum order. ColMarcador has no
    // field or title, only a width of 14.
    QList<ColumnSpec> columns(6);
    columns[ColMarcador] = ColumnSpec(QString(), QString(), 14);
    columns[ColId] =
        ColumnSpec(kIdRegUtiliz, QStringLiteral("id."), 60, Qt::AlignRight | Qt::AlignVCenter);
    columns[ColPerfil] = ColumnSpec(kAuxEstado, QStringLiteral("perfil"), 100);
    columns[ColNome] = ColumnSpec(kNomeUtilizador, QStringLiteral("nome"), 220);
    // Entry times are shown as day.month.two-digit year and hours:minutes.
    columns[ColEntrada] =
        ColumnSpec(QStringLiteral("DataEntrada"), QStringLiteral("registo de entrada"), 120,
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("dd.MM.yy hh:mm"));
    columns[ColEmail] = ColumnSpec(kEMail, QStringLiteral("email"), 260);
    DSUtilizadores = new DatasetModel(MSQueryUtilizadores.get(), columns, this);
    DSUtilizadores->setObjectName(QStringLiteral("DSUtilizadores"));
    DBGrid->setModel(DSUtilizadores);
    // QTableView creates its selection model in setModel, so attaching can only happen after it.
    DSUtilizadores->attachSelectionModel(DBGrid->selectionModel());
    fitGridColumns(DBGrid, columns);
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(DBGrid, 1);
}

Connection& TFParUtilizadores::connection() const
{
    return session().connection();
}

bool TFParUtilizadores::groupScope() const
{
    return session().groupScope;
}

bool TFParUtilizadores::administrator() const
{
    return session().manager;
}

void TFParUtilizadores::MSQueryUtilizadoresCalcFields(Dataset& dataset)
{
    // Runs for each row the data set computes, turning the integer Estado into the profile text.
    dataset.setCalcValue(kAuxEstado, auxEstadoText(dataset.asInteger(kEstado)));
}

SessionScope TFParUtilizadores::scope() const
{
    // An installation scope lists the installation chosen in the main window.
    if (groupScope())
        return {SessionScope::Kind::Group, session().groupId};
    // cIdInstalacaoSel, not session.selected, decides the installation here.
    return {SessionScope::Kind::Installation, cIdInstalacaoSel};
}

void TFParUtilizadores::LoadUsers()
{
    UserListFilter filter;
    // A user who is not a manager gets a filter limited to his own id.
    if (!administrator())
        filter.onlyUser = qint32(session().userId);
    filter.nameText = EdProcuraUT->text();
    // Index 1 of CBOrdenacao ("id") orders by id and index 0 by name; index 1 of CBAscDesc means
    // descending.
    filter.orderById = CBOrdenacao->currentIndex() == 1;
    filter.descending = CBAscDesc->currentIndex() == 1;
    UserStore::openList(*MSQueryUtilizadores, scope(), filter);
}

bool TFParUtilizadores::runEditor(UserValues& values)
{
    std::unique_ptr<TFParUtilizadoresEditar> editor = TFParUtilizadoresEditar::CriarForm(this);
    editor->fill(values);
    // Only managers may change the profile, so RGEstado is disabled for everyone else.
    editor->RGEstado->setEnabled(administrator());
    // Only mrYes copies the edited values back; any other result leaves values as they were.
    if (editor->exec() != mrYes)
        return false;
    values = editor->values();
    return true;
}

void TFParUtilizadores::BtInserirClick()
{
    // Checked here too, so a call that bypasses the disabled button still adds nothing.
    if (!administrator())
        return;
    // 0 makes SaveUser add rather than alter.
    cIdRegActual = 0;
    UserValues values;
    if (runEditor(values))
        SaveUser(values);
}

void TFParUtilizadores::BtAlterarClick()
{
    Dataset& q = *MSQueryUtilizadores;
    // A closed or empty list shows a message and opens no editor.
    if (!q.isOpen() || q.isEmpty()) {
        Dialogs::ok(QStringLiteral("Não tem registos para alterar..."));
        return;
    }
    // Read before the editor opens; alterUser then locates this id after the reload.
    cIdRegActual = q.asInteger(kIdRegUtiliz);
    // The order is name, password, e-mail, Estado.
    UserValues values{q.asString(kNomeUtilizador), q.asString(kPassword), q.asString(kEMail),
                      q.asInteger(kEstado)};
    if (runEditor(values))
        SaveUser(values);
}

void TFParUtilizadores::SaveUser(const UserValues& values)
{
    if (cIdRegActual != 0)
        alterUser(values);
    else
        addUser(values);
}

void TFParUtilizadores::alterUser(const UserValues& values)
{
    Dataset& list = *MSQueryUtilizadores;
    // The row altered is the data set's current row at save time.
    const qint32 id = list.asInteger(kIdRegUtiliz);
    // Whether the change landed or not, the list shows the database's rows
    // and the altered user.
    auto reload = qScopeGuard([&] {
        // The guard runs after alter returns or throws. A read error here is only logged, so it
        // cannot replace an exception already on its way out of alter.
        try {
            list.refresh();
            list.locate(kIdRegUtiliz, cIdRegActual);
        } catch (const AppError&) {
            // The error that stopped the change is the one the user sees.
            logSwallowed(lcDb(), "reading the users again after a change");
        }
    });
    UserStore(connection()).alter(scope(), id, values);
}

void TFParUtilizadores::addUser(const UserValues& values)
{
    // add returns the new id, so locate can place the list on the new row. If add throws,
    // cIdRegActual stays 0 and the list is not refreshed.
    cIdRegActual = UserStore(connection()).add(scope(), values, session().clock().now());
    Dataset& list = *MSQueryUtilizadores;
    list.refresh();
    list.locate(kIdRegUtiliz, cIdRegActual);
}

void TFParUtilizadores::BtRemoverClick()
{
    if (!administrator())
        return;
    Dataset& list = *MSQueryUtilizadores;
    if (!list.isOpen() || list.isEmpty()) {
        Dialogs::ok(QStringLiteral("Não tem registos para remover..."));
        return;
    }
    cIdRegActual = list.asInteger(kIdRegUtiliz);
    UserStore store(connection());

    // A removal takes the user's access, and maybe the user: ask first, before any
    // change is under way.
    const QString name = list.asString(kNomeUtilizador);
    QString question = QStringLiteral("Remover o utilizador «%1» %2?")
                           .arg(name, groupScope() ? QStringLiteral("deste grupo")
                                                   : QStringLiteral("desta instalação"));
    // The extra sentence is added only when this is the user's last group or installation.
    if (store.lastMembership(scope(), cIdRegActual))
        question += QStringLiteral(" Não pertence a mais nenhuma instalação nem grupo: o seu "
                                   "registo também é apagado.");
    // Any answer other than mrYes returns with nothing changed.
    if (Dialogs::pergunta({question}) != mrYes)
        return;

    // After the removal the list is re-read with its current query.
    store.remove(scope(), cIdRegActual);
    list.refresh();
}

void TFParUtilizadores::BtNavInicioClick()
{
    MSQueryUtilizadores->first();
}

void TFParUtilizadores::BtNavAnteriorClick()
{
    MSQueryUtilizadores->prior();
}

void TFParUtilizadores::BtNavSeguinteClick()
{
    MSQueryUtilizadores->next();
}

void TFParUtilizadores::BtNavUltimoClick()
{
    MSQueryUtilizadores->last();
}

void TFParUtilizadores::BtRefrescarClick()
{
    // Rebuilds the query from the current search text, sort field and direction.
    LoadUsers();
}

void TFParUtilizadores::EdProcuraUTClickBtn()
{
    // The change event reloads the list.
    EdProcuraUT->clear();
}

void TFParUtilizadores::BtFecharClick()
{
    close();
}
