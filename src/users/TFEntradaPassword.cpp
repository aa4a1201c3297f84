/*
 * Runs the frameless sign-in dialog. The constructor lays out the form, starts a clock label that
 * updates once a second, and fills the user combo box from the session's scope through
 * UserStore::openSignInList, keeping that data set in MSQUtilizadores. Validation re-reads the
 * data set and looks for a row with the chosen name whose stored password equals the typed one,
 * ignoring case. On a match it writes userId, userName and manager into the session, records the
 * entry and ends with result 6. Otherwise the password text turns red until the next edit.
 * Cancelling, or clicking the close picture, ends with 2.
 */
#include "users/TFEntradaPassword.h"

#include "db/Dataset.h"
#include "session/Session.h"
#include "users/UserStore.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/GridFit.h"
#include "widgets/Palette.h"
#include "widgets/Pictures.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

TFEntradaPassword::TFEntradaPassword(Session& session, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_session(session)
{
    setObjectName(QStringLiteral("TFEntradaPassword"));
    setFixedSize(685, 431);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 12, 12, 18);
    auto* top = new QHBoxLayout;
    auto* brand = new QLabel(
        QStringLiteral(
            "<span style='font-size:22pt;font-weight:bold;color:white'>Vodadar Rondas</span><br>"
            "<span style='color:#dfe8f5'>Velmora - Facility Management</span>"),
        this);
    brand->setObjectName(QStringLiteral("LbMarca"));
    top->addWidget(brand);
    top->addStretch();
    ImagemBtFechar = new QLabel(this);
    ImagemBtFechar->setObjectName(QStringLiteral("ImagemBtFechar"));
    ImagemBtFechar->setPixmap(themedPicture(QStringLiteral("window-close"), kit::colour::red,
                                            QStringLiteral("\u00D7"), 28)
                                  .pixmap(28, 28));
    ImagemBtFechar->setCursor(Qt::PointingHandCursor);
    // QLabel has no click signal, so mouse releases on the picture are caught in eventFilter.
    ImagemBtFechar->installEventFilter(this);
    top->addWidget(ImagemBtFechar, 0, Qt::AlignTop);
    root->addLayout(top);
    root->addStretch();

    auto* form = new QVBoxLayout;
    auto* userLabel = new QLabel(QStringLiteral("utilizador"), this);
    userLabel->setStyleSheet(QStringLiteral("color:white"));
    CBNomeUtiliz = new QComboBox(this);
    CBNomeUtiliz->setObjectName(QStringLiteral("CBNomeUtiliz"));
    limitPopupItems(CBNomeUtiliz, 15);
    CBNomeUtiliz->setFixedWidth(260);
    CBNomeUtiliz->addItem(QStringLiteral("-\?\?\?\?-"));
    auto* passLabel = new QLabel(QStringLiteral("palavra chave"), this);
    passLabel->setStyleSheet(QStringLiteral("color:white"));
    EdPassword = new QLineEdit(this);
    EdPassword->setObjectName(QStringLiteral("EdPassword"));
    // The typed password is limited to 20 characters.
    EdPassword->setMaxLength(20);
    EdPassword->setEchoMode(QLineEdit::Password);
    EdPassword->setFixedWidth(260);
    EdPassword->installEventFilter(this);
    form->addWidget(userLabel);
    form->addWidget(CBNomeUtiliz);
    form->addWidget(passLabel);
    form->addWidget(EdPassword);
    auto* buttons = new QHBoxLayout;
    BtValidarPassword = new QPushButton(QStringLiteral("validar"), this);
    BtValidarPassword->setObjectName(QStringLiteral("BtValidarPassword"));
    // Neither button becomes the default, so Enter does not press one. Enter in EdPassword
    // validates through returnPressed instead.
    BtValidarPassword->setAutoDefault(false);
    BtCancelar = new QPushButton(QStringLiteral("cancelar"), this);
    BtCancelar->setObjectName(QStringLiteral("BtCancelar"));
    BtCancelar->setAutoDefault(false);
    buttons->addWidget(BtValidarPassword);
    buttons->addWidget(BtCancelar);
    buttons->addStretch();
    form->addLayout(buttons);
    root->addLayout(form);
    root->addStretch();

    auto* bottom = new QHBoxLayout;
    LbVersao = new QLabel(QStringLiteral("4.0 2014.10.08"), this);
    LbVersao->setObjectName(QStringLiteral("LbVersao"));
    LbVersao->setStyleSheet(QStringLiteral("color:#dfe8f5"));
    LbHoraData = new QLabel(QStringLiteral("dd.mm.yyyy hh:mm:ss"), this);
    LbHoraData->setObjectName(QStringLiteral("LbHoraData"));
    LbHoraData->setStyleSheet(QStringLiteral("color:white"));
    auto* support = new QLabel(QStringLiteral("www.velmora.pt · suporte@velmora.pt"), this);
    support->setStyleSheet(QStringLiteral("color:#dfe8f5"));
    bottom->addWidget(LbVersao);
    bottom->addStretch();
    bottom->addWidget(support);
    bottom->addStretch();
    bottom->addWidget(LbHoraData);
    root->addLayout(bottom);

    TimerRelogio = new QTimer(this);
    TimerRelogio->setObjectName(QStringLiteral("TimerRelogio"));
    // The first tick comes after one second, so until then the label shows its placeholder text.
    TimerRelogio->setInterval(1000);
    connect(TimerRelogio, &QTimer::timeout, this, [this] {
        LbHoraData->setText(
            m_session.clock().now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    });
    TimerRelogio->start();

    // Any edit resets the colour to black, and with it passwordRed().
    connect(EdPassword, &QLineEdit::textEdited, this, [this] { setPasswordColour(Qt::black); });
    connect(EdPassword, &QLineEdit::returnPressed, this,
            [this] { guarded(this, [this] { BtValidarPasswordClick(); }); });
    connectGuarded(BtValidarPassword, &QPushButton::clicked, this,
                   &TFEntradaPassword::BtValidarPasswordClick);
    // 2 is the cancelled result; the close picture uses the same code.
    connect(BtCancelar, &QPushButton::clicked, this, [this] { done(2); });

    // The users of the scope that may work, in name order ignoring case.
    MSQUtilizadores = std::make_unique<Dataset>(&m_session.connection());
    // Clearing before the load means a failed load leaves no items and currentIndex -1.
    CBNomeUtiliz->clear();
    guarded(this, [this] {
        // In a group scope the group's users are listed; otherwise the users of the installation
        // in session.selected are listed.
        UserStore::openSignInList(
            *MSQUtilizadores,
            m_session.groupScope
                ? SessionScope{SessionScope::Kind::Group, m_session.groupId}
                : SessionScope{SessionScope::Kind::Installation, m_session.selected.id});
        QStringList names;
        for (MSQUtilizadores->first(); !MSQUtilizadores->eof(); MSQUtilizadores->next())
            names << MSQUtilizadores->asString(QStringLiteral("NomeUtilizador"));
        CBNomeUtiliz->addItems(names);
        // With no users the index is -1, so validation finds no name and ends red.
        CBNomeUtiliz->setCurrentIndex(names.isEmpty() ? -1 : 0);
    });
    EdPassword->setFocus();
}

TFEntradaPassword::~TFEntradaPassword() = default;

int TFEntradaPassword::run(Session& session, QWidget* parent)
{
    // The unique_ptr deletes the dialog once exec returns, even though it also has a parent.
    auto dialog = std::make_unique<TFEntradaPassword>(session, parent);
    return dialog->exec();
}

void TFEntradaPassword::setPasswordColour(const QColor& colour)
{
    // m_red is true only for exactly red, which is what passwordRed() reports.
    m_red = colour == QColor(Qt::red);
    QPalette p = EdPassword->palette();
    p.setColor(QPalette::Text, colour);
    EdPassword->setPalette(p);
}

bool TFEntradaPassword::passwordRed() const
{
    return m_red;
}

void TFEntradaPassword::BtValidarPasswordClick()
{
    // Re-read the users, so that changes made meanwhile count.
    BtValidarPassword->setEnabled(false);
    // The guard re-enables the button on every exit, including an exception from refresh or
    // recordEntry. It is dismissed only on success, because the dialog then closes.
    auto enable = qScopeGuard([this] { BtValidarPassword->setEnabled(true); });
    MSQUtilizadores->refresh();
    const QString name =
        CBNomeUtiliz->currentIndex() >= 0 ? CBNomeUtiliz->currentText() : QString();
    const QLocale locale;
    // Both sides are upper-cased with the default locale, so a typed "abc" matches a stored "ABC".
    const QString typed = locale.toUpper(EdPassword->text());
    for (MSQUtilizadores->first(); !MSQUtilizadores->eof(); MSQUtilizadores->next()) {
        // If several rows share the name, each one is tried, and the first whose password matches
        // signs in.
        if (name.isNull() || MSQUtilizadores->asString(QStringLiteral("NomeUtilizador")) != name)
            continue;
        if (locale.toUpper(MSQUtilizadores->asString(QStringLiteral("Password"))) != typed)
            continue;
        m_session.userId = quint32(MSQUtilizadores->asInteger(QStringLiteral("IdRegUtiliz")));
        m_session.userName = name;
        // userId and userName are already set at this point. If recordEntry throws, the dialog
        // stays open and manager keeps its previous value.
        UserStore(m_session.connection())
            .recordEntry(int(m_session.userId), m_session.clock().now());
        // Estado 2 marks a manager; any other value does not.
        m_session.manager = MSQUtilizadores->asInteger(QStringLiteral("Estado")) == 2;
        enable.dismiss();
        done(6);
        return;
    }
    setPasswordColour(Qt::red);
}

bool TFEntradaPassword::eventFilter(QObject* watched, QEvent* event)
{
    // Both a release and a double-click close the dialog. Returning true stops the label from
    // handling the event further.
    if (watched == ImagemBtFechar && (event->type() == QEvent::MouseButtonRelease ||
                                      event->type() == QEvent::MouseButtonDblClick)) {
        done(2);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFEntradaPassword::paintEvent(QPaintEvent*)
{
    // The background picture: a calm gradient with a light band.
    QPainter p(this);
    // The gradient runs diagonally, from the top-left to the bottom-right corner. With a height of
    // 431 the band covers y 145 to 285, white at alpha 24 of 255.
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(0x0d47a1));
    g.setColorAt(1, QColor(0x263238));
    p.fillRect(rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 24));
    p.drawRect(0, height() / 2 - 70, width(), 140);
}
